#pragma once
// A rigid body on a GameObject. Colliders on the object and on its children
// (down to the next body) form one compound body. A dynamic body's object is
// world-space (its pose is the body's, whatever its parent does).
#include <cstdint>
#include <memory>

#include "platform/core/component.h"
#include "platform/core/math.h"

namespace eng {

// Bits of the constraint mask: freeze world position x/y/z, freeze rotation
// about the body's own x/y/z axes.
enum Constraints : int {
  kFreezeNone = 0,
  kFreezePositionX = 2,
  kFreezePositionY = 4,
  kFreezePositionZ = 8,
  kFreezeRotationX = 16,
  kFreezeRotationY = 32,
  kFreezeRotationZ = 64,
};

struct RigidBodyImpl;

class RigidBody final : public Component {
 public:
  RigidBody();
  ~RigidBody() override;

  float mass() const { return mass_; }
  void setMass(float kg);
  Vec3 velocity() const;
  void setVelocity(Vec3 v);
  Vec3 angularVelocity() const;
  void setAngularVelocity(Vec3 v);
  // An instantaneous change of momentum (N·s): velocity changes by impulse / mass.
  void addImpulse(Vec3 impulse);
  void addForce(Vec3 force);  // applied during the next step
  bool useGravity() const { return useGravity_; }
  void setUseGravity(bool on);
  // A kinematic body is no longer moved by physics and keeps its place.
  bool isKinematic() const { return kinematic_; }
  void setKinematic(bool on);
  float linearDamping() const { return linearDamping_; }
  float angularDamping() const { return angularDamping_; }
  void setDamping(float linear, float angular);
  // Takes effect from the next step.
  int constraints() const { return constraints_; }
  void setConstraints(int mask);
  float friction() const { return friction_; }
  void setFriction(float f);
  float restitution() const { return restitution_; }
  void setRestitution(float r);
  // Keeps the body awake forever (chassis and cargo: never deactivate).
  void setNeverSleep(bool on);
  bool neverSleep() const { return neverSleep_; }

  RigidBodyImpl* impl() const { return impl_.get(); }

  void OnEnable() override;
  void OnDisable() override;

 private:
  float mass_ = 1;
  bool useGravity_ = true;
  bool kinematic_ = false;
  float linearDamping_ = 0;
  float angularDamping_ = 0.05f;
  int constraints_ = 0;
  float friction_ = 0.6f;
  float restitution_ = 0;
  bool neverSleep_ = false;
  std::unique_ptr<RigidBodyImpl> impl_;
  friend class PhysicsWorld;
};

}  // namespace eng
