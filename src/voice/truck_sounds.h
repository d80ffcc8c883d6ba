#pragma once
// The truck's engine sound: its pitch follows the wheels.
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
