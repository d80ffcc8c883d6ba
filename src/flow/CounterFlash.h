#pragma once
// On the HUD box counter: a lost box flashes it red for a moment, so a loss
// is seen even while the eyes are on the road.
#include "platform/core/component.h"
#include "platform/core/math.h"

class CounterFlash : public eng::Component {
 public:
  // Seconds of real time the flash takes to fade back.
  float seconds = 0.8f;
  eng::Color flashColor{0.9f, 0.15f, 0.1f, 0.95f};

  void Flash();
  // A flash is on screen now.
  bool flashing() const { return left_ > 0; }
  int flashes() const { return flashes_; }

  void Start() override;
  void Update() override;
  void OnDisable() override;

 private:
  void Paint(float strength);
  eng::Color rest_;
  bool restKnown_ = false;
  float left_ = 0;
  int flashes_ = 0;
};
