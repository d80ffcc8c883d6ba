#include "flow/CounterFlash.h"

#include "platform/core/scene.h"
#include "platform/ui/ui.h"

void CounterFlash::Start() {
  // Flash may have run first (a loss while the counter was still hidden):
  // its colour is no rest colour.
  if (restKnown_) return;
  if (auto* img = gameObject().getComponent<eng::Image>()) {
    rest_ = img->color;
    restKnown_ = true;
  }
}

void CounterFlash::Flash() {
  if (!restKnown_) Start();
  left_ = seconds;
  ++flashes_;
  Paint(1);
}

// Real time: a loss in the step that reaches the finish still fades out
// behind the result panel instead of staying red for the next drive.
void CounterFlash::Update() {
  if (left_ <= 0) return;
  left_ -= time().unscaledDeltaTime;
  if (left_ < 0) left_ = 0;
  Paint(seconds > 0 ? left_ / seconds : 0);
}

void CounterFlash::OnDisable() {
  left_ = 0;
  Paint(0);
}

void CounterFlash::Paint(float strength) {
  auto* img = gameObject().getComponent<eng::Image>();
  if (!img || !restKnown_) return;
  const float k = strength * strength;
  img->color = {rest_.r + (flashColor.r - rest_.r) * k, rest_.g + (flashColor.g - rest_.g) * k,
                rest_.b + (flashColor.b - rest_.b) * k, rest_.a + (flashColor.a - rest_.a) * k};
}
