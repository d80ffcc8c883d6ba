#include "voice/TutorialSpawner.h"

#include "flow/GameController.h"
#include "platform/core/scene.h"
#include "voice/Tutorial.h"

void TutorialSpawner::OnEnable() {
  endTutorial();
  armed_ = true;
}

void TutorialSpawner::OnDisable() {
  armed_ = false;
  endTutorial();
}

Tutorial* TutorialSpawner::current() const {
  eng::GameObject* o = copy_.get();
  return o ? o->getComponent<Tutorial>() : nullptr;
}

void TutorialSpawner::endTutorial() {
  eng::GameObject* o = copy_.get();
  if (!o) return;
  if (auto* t = o->getComponent<Tutorial>()) t->End();
  scene().destroy(*o);
  copy_.reset();
}

void TutorialSpawner::Update() {
  if (!gc_) {
    if (eng::GameObject* g = scene().findWithTag("GameController"))
      gc_ = g->getComponent<GameController>();
  }
  GameController* c = gc_.get();
  if (!c) return;
  // The drive is over (the result panel without its resume button): a finish,
  // or a skip for a video, whose own level start must not start a tutorial
  // behind the won panel.
  const bool finished = c->panel_WinLoose && c->panel_WinLoose->activeSelf() &&
                        !(c->b_close && c->b_close->activeSelf());
  if (finished) {
    if (armed_) c->tutorial = false;
    armed_ = false;
    endTutorial();
    return;
  }
  // The course is active from start-up too; only a level start that raised
  // the tutorial flag and spawned its vehicle starts a tutorial.
  if (armed_ && c->tutorial && c->Player) {
    armed_ = false;
    if (tutorialPrefab) {
      eng::GameObject& o = scene().spawn(*tutorialPrefab);
      copy_ = o.ref();
    }
    return;
  }
  // Back on the map: the vehicle is gone and no restart replaced it.
  if (copy_ && !c->Player) endTutorial();
}
