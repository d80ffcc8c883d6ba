// Bullet's world, minus per-step work the engine's worlds never need. Each
// override does what Bullet's own does for every case the engine makes, and
// hands any other case to Bullet, so a step gives the very same bits.
#include <cmath>

#include "platform/physics/bullet_bridge.h"

namespace eng {

namespace {

// The bounds of a static object were last refreshed at this update revision
// (kept in the object's third user index; -1: not since it joined the world).
constexpr int kBoundsStale = -1;

bool isPlainStatic(const btCollisionObject* o) {
  return o->isStaticObject() && !o->isKinematicObject();
}

}  // namespace

void StepWorld::addCollisionObject(btCollisionObject* o, int group, int mask) {
  // A new proxy holds the shape's bare bounds; the first update widens them
  // by the contact threshold.
  o->setUserIndex3(kBoundsStale);
  btDiscreteDynamicsWorld::addCollisionObject(o, group, mask);
}

void StepWorld::updateAabbs() {
  // Bullet refreshes the bounds of every object every step. A static object
  // that has not been moved, reshaped or re-added since its last refresh
  // would get the same bounds again, which leaves the broadphase as it is.
  for (int i = 0; i < m_collisionObjects.size(); i++) {
    btCollisionObject* o = m_collisionObjects[i];
    if (!m_forceUpdateAllAabbs && !o->isActive()) continue;
    if (isPlainStatic(o)) {
      const int revision = o->getUpdateRevisionInternal();
      if (o->getUserIndex3() == revision) continue;
      o->setUserIndex3(revision);
    }
    updateSingleAabb(o);
  }
}

btScalar StepWorld::dampingFactor(btScalar damping, btScalar step) {
  for (const Damping& d : dampings_)
    if (d.damping == damping && d.step == step) return d.factor;
  // As Bullet's own applyDamping computes it.
  const btScalar f = std::pow(btScalar(1) - damping, step);
  if (dampings_.size() < 16) dampings_.push_back({damping, step, f});
  return f;
}

void StepWorld::predictUnconstraintMotion(btScalar timeStep) {
  // Bullet raises the same two factors to the step's power for every body,
  // every step; a course has one or two dampings in all. The engine makes no
  // body with Bullet's extra low-speed damping, the rest of applyDamping.
  for (int i = 0; i < m_nonStaticRigidBodies.size(); i++) {
    btRigidBody* body = m_nonStaticRigidBodies[i];
    if (body->isStaticOrKinematicObject()) continue;
    // Component by component, as Bullet scales them.
    const btScalar lf = dampingFactor(body->getLinearDamping(), timeStep);
    btVector3 v = body->getLinearVelocity();
    v.setX(v.x() * lf);
    v.setY(v.y() * lf);
    v.setZ(v.z() * lf);
    body->setLinearVelocity(v);
    const btScalar af = dampingFactor(body->getAngularDamping(), timeStep);
    btVector3 w = body->getAngularVelocity();
    w.setX(w.x() * af);
    w.setY(w.y() * af);
    w.setZ(w.z() * af);
    body->setAngularVelocity(w);
    body->predictIntegratedTransform(timeStep, body->getInterpolationWorldTransform());
  }
}

void StepWorld::createPredictiveContacts(btScalar timeStep) {
  // Bullet predicts every body's next pose here, only to compare its motion
  // with a swept-sphere threshold; with no body asking for one (the engine
  // sets none) nothing comes of it.
  bool swept = false;
  for (int i = 0; i < m_nonStaticRigidBodies.size() && !swept; i++)
    swept = m_nonStaticRigidBodies[i]->getCcdSquareMotionThreshold() != 0;
  if (swept && getDispatchInfo().m_useContinuous) {
    btDiscreteDynamicsWorld::createPredictiveContacts(timeStep);
    return;
  }
  releasePredictiveContacts();
  for (int i = 0; i < m_nonStaticRigidBodies.size(); i++)
    m_nonStaticRigidBodies[i]->setHitFraction(1);
}

}  // namespace eng
