#include "voice/SkipHint.h"

#include "flow/GameController.h"
#include "platform/core/scene.h"
#include "voice/tutorADS.h"
#include "voice/voice_lists.h"

void SkipHint::OnDisable() {
  if (eng::GameObject* h = hint.get()) h->setActive(false);
}

void SkipHint::Update() {
  eng::GameObject* h = hint.get();
  if (!h) return;
  if (!gc_) {
    if (eng::GameObject* g = scene().findWithTag("GameController"))
      gc_ = g->getComponent<GameController>();
  }
  const GameController* c = gc_.get();
  // The pause panel is the same panel with its resume button shown.
  const bool paused = c && c->b_close && c->b_close->activeSelf();
  // The outcome the finish decided, not the live count: leaving for the map
  // takes the truck and its boxes away under a won panel.
  const bool loss = c && !paused && c->lostWithSkipOffered;
  if (h->activeSelf() != loss) h->setActive(loss);
}

namespace voice {

void attachSkipHint(eng::GameObject& resultPanel) {
  eng::Scene& s = resultPanel.scene();
  eng::Scene::BuildScope build(s);
  // Its own root object: the panel's children are UI controls.
  eng::GameObject& child = s.createObject("SkipHint");
  child.setActive(false);
  auto& ads = child.addComponent<tutorADS>();
  ads.soundPrefabs = {voiceTemplate("TutorAdsVoice", "voice/tutorads_ru.ogg")};
  ads.soundPrefabs_eng = {voiceTemplate("TutorAdsVoice", "voice/tutorads_en.ogg")};
  resultPanel.addComponent<SkipHint>().hint = child.ref();
}

}  // namespace voice
