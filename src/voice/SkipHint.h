#pragma once
// On the result panel: shows its hint object, which carries tutorADS, while
// the panel reports a loss of a drive that offered the skip control, so the
// skip-for-video line is heard where a player is stuck and can skip (not on a
// win, not on the pause panel, not in the tutorial's first drive).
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
