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
  Vec3 point;         // a contact point, world
  Vec3 normal;        // from the other body towards this one
  float impulse = 0;  // summed normal impulse of the step, N·s
  // Other minus self at the contact, m/s, as the step left the two bodies:
  // what handlers before this one did to them does not count. Worked out
  // only when asked, from the step's own record, which is why a Collision
  // lives only as long as the handler it is given to, and is never copied.
  Vec3 relativeVelocity() const;

  Collision() = default;
  // A contact made by hand (tests, scripted events): it has no velocity.
  explicit Collision(GameObject* other, RigidBody* otherBody = nullptr, GameObject* self = nullptr)
      : other(other), otherBody(otherBody), self(self) {}
  Collision(const Collision&) = delete;
  Collision& operator=(const Collision&) = delete;

 private:
  friend struct PhysicsWorldImpl;
  const void* contact_ = nullptr;  // the step's hit it was made from
  const void* motions_ = nullptr;  // the bodies' motions at the step's end
  bool otherIsA_ = false;          // the other is the hit's side a
};

}  // namespace eng
