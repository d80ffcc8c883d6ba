/*
 * Gives a game object its Bullet body's state, whether or not that body is in a world. Enabling
 * hands the component to the physics world, and disabling or destroying it takes it out. Mass,
 * damping, friction and the like are stored in fields first and copied to the Bullet body if there
 * is one. Motion goes straight to a body that is in the world and otherwise collects in the
 * pending fields.
 */
#include "platform/physics/rigid_body.h"

#include "platform/core/game_object.h"
#include "platform/core/scene.h"
#include "platform/physics/bullet_bridge.h"

namespace eng {

RigidBody::RigidBody() : impl_(std::make_unique<RigidBodyImpl>()) {}

RigidBody::~RigidBody() {
  if (impl_->world) impl_->world->removeBody(*this);
}

void RigidBody::OnEnable() {
  // Physics owns the pose of the body, whatever its parents do.
  gameObject().setWorldSpace(true);
  if (auto* w = scene().service<PhysicsWorld>()) w->impl()->addBody(*this);
}

void RigidBody::OnDisable() {
  if (impl_->world) impl_->world->removeBody(*this);
}

// A body can exist while out of the world; null then sends callers to the pending values.
static btRigidBody* live(const RigidBodyImpl& i) { return i.inWorld ? i.body.get() : nullptr; }

Vec3 RigidBody::velocity() const {
  if (auto* b = live(*impl_)) return fromBt(b->getLinearVelocity());
  return impl_->pendingVelocity;
}

void RigidBody::setVelocity(Vec3 v) {
  if (kinematic_) return;
  if (auto* b = live(*impl_)) {
    b->setLinearVelocity(toBt(v));
    b->activate();
    impl_->exact = false;
  } else {
    impl_->pendingVelocity = v;
  }
}

Vec3 RigidBody::angularVelocity() const {
  if (auto* b = live(*impl_)) return fromBt(b->getAngularVelocity());
  return impl_->pendingAngular;
}

void RigidBody::setAngularVelocity(Vec3 v) {
  if (kinematic_) return;
  if (auto* b = live(*impl_)) {
    b->setAngularVelocity(toBt(v));
    b->activate();
    impl_->exact = false;
  } else {
    impl_->pendingAngular = v;
  }
}

void RigidBody::addImpulse(Vec3 impulse) {
  if (kinematic_ || mass_ <= 0) return;
  if (auto* b = live(*impl_)) {
    b->applyCentralImpulse(toBt(impulse));
    b->activate();
  } else {
    // Out of the world the impulse becomes velocity at the current mass: 6 N·s on 2 kg adds 3 m/s.
    // A later setMass does not rescale it.
    impl_->pendingVelocity += impulse / mass_;
  }
}

void RigidBody::addForce(Vec3 force) {
  if (kinematic_) return;
  if (auto* b = live(*impl_)) {
    b->applyCentralForce(toBt(force));
    b->activate();
  } else {
    impl_->pendingForce += force;
  }
}

static void refreshMass(RigidBody& rb, RigidBodyImpl& i, float mass, bool kinematic) {
  btRigidBody* b = i.body.get();
  if (!b || !i.shape) return;
  btVector3 inertia(0, 0, 0);
  float m = kinematic ? 0.0f : mass;
  if (m > 0) i.shape->calculateLocalInertia(m, inertia);
  b->setMassProps(m, inertia);
  // setMassProps changes only the local inertia; this rebuilds the world-space tensor from it.
  b->updateInertiaTensor();
  (void)rb;
}

void RigidBody::setMass(float kg) {
  // Zero, negative and NaN all become 0.0001, because Bullet takes a mass of 0 as immovable.
  mass_ = kg > 0.0001f ? kg : 0.0001f;
  refreshMass(*this, *impl_, mass_, kinematic_);
}

void RigidBody::setUseGravity(bool on) {
  useGravity_ = on;
  btRigidBody* b = impl_->body.get();
  if (!b || !impl_->world) return;
  if (on) {
    b->setFlags(b->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
    b->setGravity(impl_->world->world.getGravity());
  } else {
    // The flag keeps the world from giving the body its gravity again; the zero vector clears what
    // the body already holds. Both are needed.
    b->setFlags(b->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    b->setGravity(btVector3(0, 0, 0));
  }
  b->activate();
}

void RigidBody::setKinematic(bool on) {
  if (kinematic_ == on) return;
  kinematic_ = on;
  impl_->pendingVelocity = impl_->pendingAngular = impl_->pendingForce = Vec3{};
  if (!impl_->body || !impl_->world) return;
  // Re-adding gives the body the broadphase groups of its new kind.
  bool wasIn = impl_->inWorld;
  if (wasIn) impl_->world->removeFromWorld(*this);
  btRigidBody* b = impl_->body.get();
  b->setLinearVelocity(btVector3(0, 0, 0));
  b->setAngularVelocity(btVector3(0, 0, 0));
  b->clearForces();
  if (wasIn) impl_->world->addToWorld(*this);
}

void RigidBody::setDamping(float linear, float angular) {
  linearDamping_ = linear;
  angularDamping_ = angular;
  if (auto* b = impl_->body.get()) b->setDamping(linear, angular);
}

void RigidBody::setConstraints(int mask) { constraints_ = mask; }

void RigidBody::setFriction(float f) {
  friction_ = f;
  if (auto* b = impl_->body.get()) b->setFriction(f);
}

void RigidBody::setRestitution(float r) {
  restitution_ = r;
  if (auto* b = impl_->body.get()) b->setRestitution(r);
}

void RigidBody::setNeverSleep(bool on) {
  neverSleep_ = on;
  if (auto* b = impl_->body.get()) {
    if (on) {
      // Forced, because setActivationState will not leave DISABLE_DEACTIVATION. Switching off
      // touches only a body in that state, so a sleeping one is not woken.
      b->forceActivationState(DISABLE_DEACTIVATION);
    } else if (b->getActivationState() == DISABLE_DEACTIVATION) {
      b->forceActivationState(ACTIVE_TAG);
    }
  }
}

}  // namespace eng
