#pragma once
// A thump when a lost box hits the ground.
#include "platform/audio/audio.h"
#include "platform/core/component.h"

// On a cargo box: its first touch of anything but the truck or another box in
// play spawns a one-shot thump where the box is. The sound lives on its own
// object (tagged "audio"), since a lost box may be removed at once.
class BoxThump : public eng::Component {
 public:
  eng::AudioClip clip;
  float volume = 0.8f;
  void OnCollisionEnter(const eng::Collision& c) override;
  bool thumped() const { return thumped_; }
  // The spawned sound, while it plays.
  eng::GameObject* sound() const { return sound_.get(); }

 private:
  bool thumped_ = false;
  eng::Ref<eng::GameObject> sound_;
};
