#pragma once
// The truck's engine sound: its pitch follows the wheels.
#include "platform/core/component.h"
#include "platform/core/ref.h"

namespace eng {
class AudioSource;
class VehicleController;
}  // namespace eng

// On the vehicle's root, next to its VehicleController and a looping
// AudioSource holding the engine clip.
class EngineSound : public eng::Component {
 public:
  float idleVolume = 0.25f;
  float gasVolume = 0.35f;  // added at full gas
  // Kept in a band the ear accepts as one engine.
  float minPitch = 0.6f, maxPitch = 2.5f;

  void Start() override;
  void Update() override;

 private:
  eng::Ref<eng::AudioSource> source;
  eng::Ref<eng::VehicleController> vehicle;
};
