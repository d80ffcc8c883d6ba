#pragma once
// Sounds a player expects of a driving game: the engine, whose pitch follows
// the wheels, and a thump when a lost box hits the ground.
#include "platform/core/component.h"
#include "platform/core/ref.h"

namespace eng {
class AudioSource;
class VehicleController;
}  // namespace eng

// On the vehicle's root, next to its VehicleController and a looping AudioSource.
class EngineSound : public eng::Component {
 public:
  float idlePitch = 0.7f;  // standing still
  float topPitch = 2.0f;   // at the controller's maxSpeed
  float idleVolume = 0.25f;
  float gasVolume = 0.5f;  // added at full gas

  void Start() override;
  void Update() override;
  // Pitch for a speed in m/s (either direction) and a top speed.
  float PitchFor(float speed, float maxSpeed) const;

 private:
  eng::Ref<eng::AudioSource> source;
  eng::Ref<eng::VehicleController> vehicle;
};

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
