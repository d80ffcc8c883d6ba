#pragma once
// On the result panel: shows its hint object, which carries tutorADS, while
// the panel reports a loss, so the skip-for-video line is heard where a
// player is stuck (not on a win, and not on the pause panel).
#include "platform/core/component.h"
#include "platform/core/ref.h"

class GameController;

class SkipHint : public eng::Component {
 public:
  eng::Ref<eng::GameObject> hint;

  void Update() override;
  void OnDisable() override;

 private:
  eng::Ref<GameController> gc_;
};

namespace voice {
// Adds the hint object (tutorADS with the Russian and English lines) and its
// switch on a result panel.
void attachSkipHint(eng::GameObject& resultPanel);
}  // namespace voice
