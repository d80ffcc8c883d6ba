#pragma once
// A thump when a lost box hits the ground.
#include "platform/core/component.h"

// On a cargo box, next to an AudioSource holding the thump (not playing on
// spawn): the first touch of anything but the truck or another box in play
// plays it once, the moment the box is lost.
class BoxThump : public eng::Component {
 public:
  void OnCollisionEnter(const eng::Collision& c) override;
  bool thumped() const { return thumped_; }

 private:
  bool thumped_ = false;
};
