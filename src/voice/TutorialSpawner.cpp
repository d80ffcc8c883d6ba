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
  if (auto* t = o->getComponent<Tutorial>()) {
    if (eng::GameObject* v = t->voiceOver()) scene().destroy(*v);
  }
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
