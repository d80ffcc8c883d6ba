#pragma once
// What a contact handler receives.
#include "platform/core/math.h"
#include "platform/core/ref.h"

namespace eng {

class GameObject;
class RigidBody;

struct Collision {
  // The other collider's object (never null while the handler runs) and its body, if any.
  GameObject* other = nullptr;
  RigidBody* otherBody = nullptr;
  // This side's collider object.
  GameObject* self = nullptr;
  Vec3 point;             // a contact point, world
  Vec3 normal;            // from the other body towards this one
  float impulse = 0;      // summed normal impulse of the step, N·s
  Vec3 relativeVelocity;  // other minus self, m/s
};

}  // namespace eng
