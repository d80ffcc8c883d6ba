#include "voice/truck_sounds.h"

#include <cmath>

#include "platform/audio/audio.h"
#include "platform/core/game_object.h"
#include "platform/vehicle/vehicle_controller.h"

void EngineSound::Start() {
  source = gameObject().getComponent<eng::AudioSource>();
  vehicle = gameObject().getComponent<eng::VehicleController>();
}

float EngineSound::PitchFor(float speed, float maxSpeed) const {
  const float k = maxSpeed > 0 ? eng::clamp01(std::fabs(speed) / maxSpeed) : 0;
  return idlePitch + (topPitch - idlePitch) * k;
}

void EngineSound::Update() {
  eng::AudioSource* s = source.get();
  eng::VehicleController* v = vehicle.get();
  if (!s || !v) return;
  s->pitch = PitchFor(v->speed(), v->maxSpeed);
  s->volume = idleVolume + gasVolume * eng::clamp01(v->gasInput);
}
