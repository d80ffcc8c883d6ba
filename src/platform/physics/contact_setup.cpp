// The solver's per-step set-up: its bodies, and the contact and friction rows
// built from the step's manifolds.
//
// Bullet as packaged here runs this through out-of-line calls per point, each
// testing for features the engine never turns on (contact stiffness, rolling
// friction, friction anchors, cached or two friction directions). This is the
// same arithmetic in the same order for the case the engine makes, with
// Bullet's three-lane vector sums done lane-wise at once (each lane rounds as
// Bullet's scalar one does); a manifold asking for anything else is handed to
// Bullet's own.
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>

#include "platform/physics/bullet_bridge.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace eng {

namespace {

constexpr int kOwnFrictionModes = SOLVER_USE_2_FRICTION_DIRECTIONS |
                                  SOLVER_ENABLE_FRICTION_DIRECTION_CACHING |
                                  SOLVER_DISABLE_VELOCITY_DEPENDENT_FRICTION_DIRECTION;
constexpr int kOwnPointFlags = BT_CONTACT_FLAG_HAS_CONTACT_CFM | BT_CONTACT_FLAG_HAS_CONTACT_ERP |
                               BT_CONTACT_FLAG_CONTACT_STIFFNESS_DAMPING |
                               BT_CONTACT_FLAG_FRICTION_ANCHOR;

// Can every point of the manifold take the plain path?
bool plainManifold(const btPersistentManifold& m) {
  const btCollisionObject* a = m.getBody0();
  const btCollisionObject* b = m.getBody1();
  constexpr int kAnyAnisotropic = btCollisionObject::CF_ANISOTROPIC_FRICTION |
                                  btCollisionObject::CF_ANISOTROPIC_ROLLING_FRICTION;
  if (a->hasAnisotropicFriction(kAnyAnisotropic) || b->hasAnisotropicFriction(kAnyAnisotropic))
    return false;
  for (int j = 0; j < m.getNumContacts(); ++j) {
    const btManifoldPoint& cp = m.getContactPoint(j);
    if ((cp.m_contactPointFlags & kOwnPointFlags) || cp.m_combinedRollingFriction > 0 ||
        cp.m_combinedSpinningFriction > 0)
      return false;
  }
  return true;
}

btScalar bounceOf(btScalar relVel, btScalar restitution, btScalar threshold) {
  if (btFabs(relVel) < threshold) return 0.;
  return restitution * -relVel;
}

// Bullet's vector arithmetic, lane for lane. Its vectors made by arithmetic
// carry a zero w, and so do the ones stored here.
#if defined(__SSE2__)
using V = __m128;
inline V ld(const btVector3& v) { return _mm_loadu_ps(v.m_floats); }
inline void st(btVector3& d, V v) {
  _mm_storeu_ps(d.m_floats, _mm_and_ps(v, _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1))));
}
inline V zero() { return _mm_setzero_ps(); }
inline V add(V a, V b) { return _mm_add_ps(a, b); }
inline V sub(V a, V b) { return _mm_sub_ps(a, b); }
inline V mul(V a, V b) { return _mm_mul_ps(a, b); }
inline V scale(V a, float k) { return _mm_mul_ps(a, _mm_set1_ps(k)); }
inline V neg(V a) { return _mm_xor_ps(a, _mm_set1_ps(-0.f)); }
// (x + y) + z, as btVector3::dot sums.
inline float dot(V a, V b) {
  const V p = _mm_mul_ps(a, b);
  const V y = _mm_shuffle_ps(p, p, _MM_SHUFFLE(1, 1, 1, 1));
  const V z = _mm_shuffle_ps(p, p, _MM_SHUFFLE(2, 2, 2, 2));
  return _mm_cvtss_f32(_mm_add_ss(_mm_add_ss(p, y), z));
}
inline V cross(V a, V b) {
  const V ayzx = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1));
  const V bzxy = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 1, 0, 2));
  const V azxy = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 1, 0, 2));
  const V byzx = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 0, 2, 1));
  return _mm_sub_ps(_mm_mul_ps(ayzx, bzxy), _mm_mul_ps(azxy, byzx));
}
// Each row's dot with v, the three sums side by side.
inline V times(const btMatrix3x3& m, V v) {
  const V p0 = _mm_mul_ps(ld(m[0]), v), p1 = _mm_mul_ps(ld(m[1]), v), p2 = _mm_mul_ps(ld(m[2]), v);
  const V lo = _mm_unpacklo_ps(p0, p1), hi = _mm_unpackhi_ps(p0, p1);
  const V lo2 = _mm_unpacklo_ps(p2, _mm_setzero_ps()), hi2 = _mm_unpackhi_ps(p2, _mm_setzero_ps());
  const V x = _mm_movelh_ps(lo, lo2), y = _mm_movehl_ps(lo2, lo), z = _mm_movelh_ps(hi, hi2);
  return _mm_add_ps(_mm_add_ps(x, y), z);
}
// d += v on x, y and z.
inline void addTo(btVector3& d, V v) {
  _mm_storeu_ps(d.m_floats,
                _mm_add_ps(ld(d), _mm_and_ps(v, _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1)))));
}
#else
using V = btVector3;
inline V ld(const btVector3& v) { return v; }
inline void st(btVector3& d, const V& v) { d = v; }
inline V zero() { return btVector3(0, 0, 0); }
inline V add(const V& a, const V& b) { return a + b; }
inline V sub(const V& a, const V& b) { return a - b; }
inline V mul(const V& a, const V& b) { return a * b; }
inline V scale(const V& a, float k) { return a * k; }
inline V neg(const V& a) { return -a; }
inline float dot(const V& a, const V& b) { return a.dot(b); }
inline V cross(const V& a, const V& b) { return a.cross(b); }
inline V times(const btMatrix3x3& m, const V& v) { return m * v; }
inline void addTo(btVector3& d, const V& v) { d += v; }
#endif

// btSolverBody::internalApplyImpulse.
inline void applyImpulse(btSolverBody& b, V linear, V angular, btScalar impulse) {
  if (!b.m_originalBody) return;
  addTo(b.internalGetDeltaLinearVelocity(), mul(scale(linear, impulse), ld(b.m_linearFactor)));
  addTo(b.internalGetDeltaAngularVelocity(), mul(angular, scale(ld(b.m_angularFactor), impulse)));
}

// The contact row of one point, as setupContactConstraint makes it.
void setupContactRow(btSolverConstraint& c, btSolverBody& bodyA, btSolverBody& bodyB,
                     btManifoldPoint& cp, const btContactSolverInfo& info, V relPos1, V relPos2) {
  btRigidBody* rb0 = bodyA.m_originalBody;
  btRigidBody* rb1 = bodyB.m_originalBody;
  const btScalar relaxation = info.m_sor;
  const btScalar invTimeStep = btScalar(1) / info.m_timeStep;
  btScalar cfm = info.m_globalCfm;
  const btScalar erp = info.m_erp2;
  cfm *= invTimeStep;

  const V n = ld(cp.m_normalWorldOnB);
  const V torqueAxis0 = cross(relPos1, n);
  const V angA =
      rb0 ? mul(times(rb0->getInvInertiaTensorWorld(), torqueAxis0), ld(rb0->getAngularFactor()))
          : zero();
  const V torqueAxis1 = cross(relPos2, n);
  const V angB = rb1 ? mul(times(rb1->getInvInertiaTensorWorld(), neg(torqueAxis1)),
                           ld(rb1->getAngularFactor()))
                     : zero();
  st(c.m_angularComponentA, angA);
  st(c.m_angularComponentB, angB);
  {
    btScalar denom0 = 0.f;
    btScalar denom1 = 0.f;
    if (rb0) denom0 = rb0->getInvMass() + dot(n, cross(angA, relPos1));
    if (rb1) denom1 = rb1->getInvMass() + dot(n, cross(neg(angB), relPos2));
    c.m_jacDiagABInv = relaxation / (denom0 + denom1 + cfm);
  }
  if (rb0) {
    c.m_contactNormal1 = cp.m_normalWorldOnB;
    st(c.m_relpos1CrossNormal, torqueAxis0);
  } else {
    c.m_contactNormal1.setZero();
    c.m_relpos1CrossNormal.setZero();
  }
  if (rb1) {
    st(c.m_contactNormal2, neg(n));
    st(c.m_relpos2CrossNormal, neg(torqueAxis1));
  } else {
    c.m_contactNormal2.setZero();
    c.m_relpos2CrossNormal.setZero();
  }

  btScalar restitution = 0.f;
  const btScalar penetration = cp.getDistance() + info.m_linearSlop;
  {
    const V vel1 =
        rb0 ? add(ld(rb0->getLinearVelocity()), cross(ld(rb0->getAngularVelocity()), relPos1))
            : zero();
    const V vel2 =
        rb1 ? add(ld(rb1->getLinearVelocity()), cross(ld(rb1->getAngularVelocity()), relPos2))
            : zero();
    const btScalar relVel = dot(n, sub(vel1, vel2));
    c.m_friction = cp.m_combinedFriction;
    restitution = bounceOf(relVel, cp.m_combinedRestitution, info.m_restitutionVelocityThreshold);
    if (restitution <= btScalar(0.)) restitution = 0.f;
  }

  // Warm start (the engine always asks for it).
  c.m_appliedImpulse = cp.m_appliedImpulse * info.m_warmstartingFactor;
  const V n1 = ld(c.m_contactNormal1), n2 = ld(c.m_contactNormal2);
  if (rb0) applyImpulse(bodyA, mul(n1, ld(bodyA.internalGetInvMass())), angA, c.m_appliedImpulse);
  if (rb1)
    applyImpulse(bodyB, mul(neg(n2), ld(bodyB.internalGetInvMass())), neg(angB),
                 -(btScalar)c.m_appliedImpulse);
  c.m_appliedPushImpulse = 0.f;

  {
    const V forceA = bodyA.m_originalBody ? ld(bodyA.m_externalForceImpulse) : zero();
    const V torqueA = bodyA.m_originalBody ? ld(bodyA.m_externalTorqueImpulse) : zero();
    const V forceB = bodyB.m_originalBody ? ld(bodyB.m_externalForceImpulse) : zero();
    const V torqueB = bodyB.m_originalBody ? ld(bodyB.m_externalTorqueImpulse) : zero();
    const btScalar vel1Dotn =
        dot(n1, add(ld(bodyA.m_linearVelocity), forceA)) +
        dot(ld(c.m_relpos1CrossNormal), add(ld(bodyA.m_angularVelocity), torqueA));
    const btScalar vel2Dotn =
        dot(n2, add(ld(bodyB.m_linearVelocity), forceB)) +
        dot(ld(c.m_relpos2CrossNormal), add(ld(bodyB.m_angularVelocity), torqueB));
    const btScalar relVel = vel1Dotn + vel2Dotn;
    btScalar positionalError = 0.f;
    btScalar velocityError = restitution - relVel;
    if (penetration > 0) {
      positionalError = 0;
      velocityError -= penetration * invTimeStep;
    } else {
      positionalError = -penetration * erp * invTimeStep;
    }
    const btScalar penetrationImpulse = positionalError * c.m_jacDiagABInv;
    const btScalar velocityImpulse = velocityError * c.m_jacDiagABInv;
    if (!info.m_splitImpulse || penetration > info.m_splitImpulsePenetrationThreshold) {
      c.m_rhs = penetrationImpulse + velocityImpulse;
      c.m_rhsPenetration = 0.f;
    } else {
      c.m_rhs = velocityImpulse;
      c.m_rhsPenetration = penetrationImpulse;
    }
    c.m_cfm = cfm * c.m_jacDiagABInv;
    c.m_lowerLimit = 0;
    c.m_upperLimit = 1e10f;
  }
}

// The friction row along `axis`, as addFrictionConstraint makes it.
void addFrictionRow(btConstraintArray& pool, btSolverBody& bodyA, btSolverBody& bodyB, int idA,
                    int idB, const btVector3& axis, int frictionIndex, const btManifoldPoint& cp,
                    V relPos1, V relPos2, btScalar relaxation) {
  btSolverConstraint& c = pool.expandNonInitializing();
  c.m_frictionIndex = frictionIndex;
  btRigidBody* body0 = bodyA.m_originalBody;
  btRigidBody* body1 = bodyB.m_originalBody;
  c.m_solverBodyIdA = idA;
  c.m_solverBodyIdB = idB;
  c.m_friction = cp.m_combinedFriction;
  c.m_originalContactPoint = nullptr;
  c.m_appliedImpulse = 0.f;  // Bullet starts friction rows cold: no warm start
  c.m_appliedPushImpulse = 0.f;
  const V a = ld(axis);
  V angA = zero(), angB = zero();
  if (body0) {
    c.m_contactNormal1 = axis;
    const V torqueAxis = cross(relPos1, a);
    st(c.m_relpos1CrossNormal, torqueAxis);
    angA = mul(times(body0->getInvInertiaTensorWorld(), torqueAxis), ld(body0->getAngularFactor()));
    st(c.m_angularComponentA, angA);
  } else {
    c.m_contactNormal1.setZero();
    c.m_relpos1CrossNormal.setZero();
    c.m_angularComponentA.setZero();
  }
  if (body1) {
    const V n2 = neg(a);
    st(c.m_contactNormal2, n2);
    const V torqueAxis = cross(relPos2, n2);
    st(c.m_relpos2CrossNormal, torqueAxis);
    angB = mul(times(body1->getInvInertiaTensorWorld(), torqueAxis), ld(body1->getAngularFactor()));
    st(c.m_angularComponentB, angB);
  } else {
    c.m_contactNormal2.setZero();
    c.m_relpos2CrossNormal.setZero();
    c.m_angularComponentB.setZero();
  }
  {
    btScalar denom0 = 0.f;
    btScalar denom1 = 0.f;
    if (body0) denom0 = body0->getInvMass() + dot(a, cross(angA, relPos1));
    if (body1) denom1 = body1->getInvMass() + dot(a, cross(neg(angB), relPos2));
    c.m_jacDiagABInv = relaxation / (denom0 + denom1);
  }
  {
    const btScalar vel1Dotn =
        dot(ld(c.m_contactNormal1),
            body0 ? add(ld(bodyA.m_linearVelocity), ld(bodyA.m_externalForceImpulse)) : zero()) +
        dot(ld(c.m_relpos1CrossNormal), body0 ? ld(bodyA.m_angularVelocity) : zero());
    const btScalar vel2Dotn =
        dot(ld(c.m_contactNormal2),
            body1 ? add(ld(bodyB.m_linearVelocity), ld(bodyB.m_externalForceImpulse)) : zero()) +
        dot(ld(c.m_relpos2CrossNormal), body1 ? ld(bodyB.m_angularVelocity) : zero());
    const btScalar relVel = vel1Dotn + vel2Dotn;
    const btScalar velocityError = btScalar(0) - relVel;
    const btScalar velocityImpulse = velocityError * c.m_jacDiagABInv;
    // Bullet adds a friction anchor's share, zero here, and keeps the sum.
    const btScalar penetrationImpulse = btScalar(0);
    c.m_rhs = penetrationImpulse + velocityImpulse;
    c.m_rhsPenetration = 0.f;
    c.m_cfm = 0;
    c.m_lowerLimit = -c.m_friction;
    c.m_upperLimit = c.m_friction;
  }
}

// btSolverBody::getVelocityInLocalPointNoDelta.
inline V velocityAt(const btSolverBody& b, V relPos) {
  if (!b.m_originalBody) return zero();
  return add(add(ld(b.m_linearVelocity), ld(b.m_externalForceImpulse)),
             cross(add(ld(b.m_angularVelocity), ld(b.m_externalTorqueImpulse)), relPos));
}

// initSolverBody for a moving body.
void initMovingBody(btSolverBody& b, btRigidBody& rb, btScalar timeStep) {
  b.internalGetDeltaLinearVelocity().setValue(0.f, 0.f, 0.f);
  b.internalGetDeltaAngularVelocity().setValue(0.f, 0.f, 0.f);
  b.internalGetPushVelocity().setValue(0.f, 0.f, 0.f);
  b.internalGetTurnVelocity().setValue(0.f, 0.f, 0.f);
  b.m_worldTransform = rb.getWorldTransform();
  b.internalSetInvMass(btVector3(rb.getInvMass(), rb.getInvMass(), rb.getInvMass()) *
                       rb.getLinearFactor());
  b.m_originalBody = &rb;
  b.m_angularFactor = rb.getAngularFactor();
  b.m_linearFactor = rb.getLinearFactor();
  b.m_linearVelocity = rb.getLinearVelocity();
  b.m_angularVelocity = rb.getAngularVelocity();
  b.m_externalForceImpulse = rb.getTotalForce() * rb.getInvMass() * timeStep;
  b.m_externalTorqueImpulse = rb.getTotalTorque() * rb.getInvInertiaTensorWorld() * timeStep;
}

}  // namespace

// Bullet's convertBodies with its per-body calls made inline for moving
// bodies; fixed and kinematic ones take Bullet's own look-up.
void ContactSolver::convertBodies(btCollisionObject** bodies, int numBodies,
                                  const btContactSolverInfo& info) {
  for (int i = 0; i < numBodies; i++) bodies[i]->setCompanionId(-1);
  // Emptied as a thread-safe Bullet build does; never filled otherwise.
  m_kinematicBodyUniqueIdToSolverBodyTable.resize(0);
  m_tmpSolverBodyPool.reserve(numBodies + 1);
  m_tmpSolverBodyPool.resizeNoInitialize(0);  // as resize(0): nothing to destroy
  const btScalar dt = info.m_timeStep;
  for (int i = 0; i < numBodies; i++) {
    btCollisionObject& o = *bodies[i];
    btRigidBody* body = btRigidBody::upcast(&o);
    int id;
    if (body && !o.isStaticOrKinematicObject() && body->getInvMass() && o.getCompanionId() < 0) {
      id = m_tmpSolverBodyPool.size();
      // Every field is written: Bullet's copy of a blank body first adds nothing.
      initMovingBody(m_tmpSolverBodyPool.expandNonInitializing(), *body, dt);
      o.setCompanionId(id);
    } else {
      id = getOrInitSolverBody(o, dt);
    }
    if (!body || !body->getInvMass()) continue;
    btSolverBody& solverBody = m_tmpSolverBodyPool[id];
    btVector3 gyroForce(0, 0, 0);
    if (body->getFlags() & BT_ENABLE_GYROSCOPIC_FORCE_EXPLICIT) {
      gyroForce = body->computeGyroscopicForceExplicit(info.m_maxGyroscopicForce);
      solverBody.m_externalTorqueImpulse -= gyroForce * body->getInvInertiaTensorWorld() * dt;
    }
    if (body->getFlags() & BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_WORLD) {
      gyroForce = body->computeGyroscopicImpulseImplicit_World(dt);
      solverBody.m_externalTorqueImpulse += gyroForce;
    }
    if (body->getFlags() & BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY) {
      gyroForce = body->computeGyroscopicImpulseImplicit_Body(dt);
      solverBody.m_externalTorqueImpulse += gyroForce;
    }
  }
}

int ContactSolver::solverBodyOf(btCollisionObject& o, btScalar timeStep) {
  const int id = o.getCompanionId();
  if (!o.isStaticOrKinematicObject()) {
    if (id >= 0 && btRigidBody::upcast(&o)) return id;
  } else if (id < 0 && m_fixedBodyId >= 0 && !o.isKinematicObject()) {
    const btRigidBody* rb = btRigidBody::upcast(&o);
    if (!rb || !rb->getInvMass()) return m_fixedBodyId;
  }
  return getOrInitSolverBody(o, timeStep);
}

void ContactSolver::convertPlainContact(btPersistentManifold& manifold,
                                        const btContactSolverInfo& info) {
  btCollisionObject* colObj0 = const_cast<btCollisionObject*>(manifold.getBody0());
  btCollisionObject* colObj1 = const_cast<btCollisionObject*>(manifold.getBody1());
  const int idA = solverBodyOf(*colObj0, info.m_timeStep);
  const int idB = solverBodyOf(*colObj1, info.m_timeStep);
  btSolverBody& bodyA = m_tmpSolverBodyPool[idA];
  btSolverBody& bodyB = m_tmpSolverBodyPool[idB];
  // Two fixed bodies never push each other.
  if (bodyA.m_invMass.fuzzyZero() && bodyB.m_invMass.fuzzyZero()) return;
  const V originA = ld(colObj0->getWorldTransform().getOrigin());
  const V originB = ld(colObj1->getWorldTransform().getOrigin());

  for (int j = 0; j < manifold.getNumContacts(); ++j) {
    btManifoldPoint& cp = manifold.getContactPoint(j);
    if (!(cp.getDistance() <= manifold.getContactProcessingThreshold())) continue;
    const int frictionIndex = m_tmpSolverContactConstraintPool.size();
    btSolverConstraint& c = m_tmpSolverContactConstraintPool.expandNonInitializing();
    c.m_solverBodyIdA = idA;
    c.m_solverBodyIdB = idB;
    c.m_originalContactPoint = &cp;
    const V relPos1 = sub(ld(cp.getPositionWorldOnA()), originA);
    const V relPos2 = sub(ld(cp.getPositionWorldOnB()), originB);
    const V vel = sub(velocityAt(bodyA, relPos1), velocityAt(bodyB, relPos2));
    const V n = ld(cp.m_normalWorldOnB);
    const btScalar relVel = dot(n, vel);
    setupContactRow(c, bodyA, bodyB, cp, info, relPos1, relPos2);
    c.m_frictionIndex = m_tmpSolverContactFrictionConstraintPool.size();

    // One friction direction along the sliding, or any across the normal
    // when there is none.
    const V lateral = sub(vel, scale(n, relVel));
    const btScalar latRelVel = dot(lateral, lateral);
    if (latRelVel > SIMD_EPSILON) {
      st(cp.m_lateralFrictionDir1, scale(lateral, 1.f / btSqrt(latRelVel)));
    } else {
      st(cp.m_lateralFrictionDir1, lateral);
      btPlaneSpace1(cp.m_normalWorldOnB, cp.m_lateralFrictionDir1, cp.m_lateralFrictionDir2);
    }
    addFrictionRow(m_tmpSolverContactFrictionConstraintPool, bodyA, bodyB, idA, idB,
                   cp.m_lateralFrictionDir1, frictionIndex, cp, relPos1, relPos2, info.m_sor);
  }
}

void ContactSolver::convertContacts(btPersistentManifold** manifolds, int numManifolds,
                                    const btContactSolverInfo& info) {
  const bool plainMode =
      !(info.m_solverMode & kOwnFrictionModes) && (info.m_solverMode & SOLVER_USE_WARMSTARTING);
  for (int i = 0; i < numManifolds; ++i) {
    if (plainMode && plainManifold(*manifolds[i]))
      convertPlainContact(*manifolds[i], info);
    else
      convertContact(manifolds[i], info);
  }
}

}  // namespace eng
