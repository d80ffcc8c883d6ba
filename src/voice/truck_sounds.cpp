/*
 * Looks up two neighbouring components in Start, then maps the vehicle's state to pitch and volume
 * every tick.
 */
#include "voice/truck_sounds.h"

#include <algorithm>

#include "platform/audio/audio.h"
#include "platform/core/game_object.h"
#include "platform/vehicle/vehicle_controller.h"

void EngineSound::Start() {
  source = gameObject().getComponent<eng::AudioSource>();
  vehicle = gameObject().getComponent<eng::VehicleController>();
}

void EngineSound::Update() {
  eng::AudioSource* s = source.get();
  eng::VehicleController* v = vehicle.get();
  if (!s || !v) return;
  s->pitch = std::clamp(v->enginePitch(), minPitch, maxPitch);
  // Negative gas counts as 0; half gas gives 0.25 + 0.35 * 0.5 = 0.425.
  s->volume = idleVolume + gasVolume * eng::clamp01(v->gasInput);
}
