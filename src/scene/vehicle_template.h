#pragma once
// The vehicle template: chassis body, raycast wheels, colliders tagged
// "Player", the pedals wired into the vehicle controller, and seven inactive
// cargo sets of boxes (set 0 holds exactly 28).
#include "platform/core/ref.h"
#include "platform/core/template.h"

namespace eng {
class GameObject;
}

namespace game {

// Boxes per cargo set, sets 0..6.
inline constexpr int kCargoSetSizes[7] = {28, 10, 12, 8,
                                          16, 20, 6};  // as stacked in vehicle_template.cpp
inline constexpr float kTruckMass = 1300;              // kg
inline constexpr float kBoxMass = 18;                  // kg
inline constexpr float kBoxFriction = 0.55f;           // cardboard on wood
inline constexpr float kEngineForce = 7000;            // N at full gas

// `mirror` is the HUD widget the rear-view camera draws into (may be null).
eng::TemplateRef vehicleTemplate(eng::Ref<eng::GameObject> mirror);

}  // namespace game
