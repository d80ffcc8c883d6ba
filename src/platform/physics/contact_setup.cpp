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
// The same products and differences as y*z' - z*y' and so on, made in the
// lanes before (three turns instead of four) and turned into place.
inline V cross(V a, V b) {
  const V ayzx = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1));
  const V byzx = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 0, 2, 1));
  const V t = _mm_sub_ps(_mm_mul_ps(a, byzx), _mm_mul_ps(ayzx, b));
  return _mm_shuffle_ps(t, t, _MM_SHUFFLE(3, 0, 2, 1));
}
// A matrix held as its columns, so that a product with it is the rows' dots
// side by side without regrouping the matrix each time.
struct Cols {
  V c0, c1, c2;
};
inline Cols columns(const btMatrix3x3& m) {
  V r0 = ld(m[0]), r1 = ld(m[1]), r2 = ld(m[2]), r3 = _mm_setzero_ps();
  _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
  return {r0, r1, r2};
}
// Each row's dot with v, (x + y) + z per lane as btVector3::dot sums.
inline V times(const Cols& m, V v) {
  const V x = _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0));
  const V y = _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1));
  const V z = _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2));
  return _mm_add_ps(_mm_add_ps(_mm_mul_ps(m.c0, x), _mm_mul_ps(m.c1, y)), _mm_mul_ps(m.c2, z));
}
// Four dots side by side (the lanes' products regrouped), each summed as
// btVector3::dot sums.
struct Dots {
  float d[4];
};
inline Dots dots(V a0, V b0, V a1, V b1, V a2, V b2, V a3, V b3) {
  V p0 = _mm_mul_ps(a0, b0), p1 = _mm_mul_ps(a1, b1), p2 = _mm_mul_ps(a2, b2),
    p3 = _mm_mul_ps(a3, b3);
  _MM_TRANSPOSE4_PS(p0, p1, p2, p3);
  Dots r;
  _mm_storeu_ps(r.d, _mm_add_ps(_mm_add_ps(p0, p1), p2));
  return r;
}
// Two of them.
inline Dots dots(V a0, V b0, V a1, V b1) {
  const V p = _mm_mul_ps(a0, b0), q = _mm_mul_ps(a1, b1);
  const V lo = _mm_unpacklo_ps(p, q), hi = _mm_unpackhi_ps(p, q);
  Dots r;
  _mm_storeu_ps(r.d, _mm_add_ps(_mm_add_ps(lo, _mm_movehl_ps(lo, lo)), hi));
  return r;
}
// The square root of a positive x, without the library's errno path.
inline float root(float x) { return _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(x))); }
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
using Cols = btMatrix3x3;
inline const Cols& columns(const btMatrix3x3& m) { return m; }
inline V times(const Cols& m, const V& v) { return m * v; }
struct Dots {
  float d[4];
};
inline Dots dots(const V& a0, const V& b0, const V& a1, const V& b1, const V& a2, const V& b2,
                 const V& a3, const V& b3) {
  return {{a0.dot(b0), a1.dot(b1), a2.dot(b2), a3.dot(b3)}};
}
inline Dots dots(const V& a0, const V& b0, const V& a1, const V& b1) {
  return {{a0.dot(b0), a1.dot(b1), 0, 0}};
}
inline float root(float x) { return btSqrt(x); }
inline void addTo(btVector3& d, const V& v) { d += v; }
#endif

// One body of a manifold as its points read it. None of it moves while the
// rows are built (warm starting adds to the delta velocities only), so what
// takes work is worked out once per manifold rather than once per row.
struct Side {
  btSolverBody* body;
  const btRigidBody* rb;
  Cols invInertia;      // the rigid body's, in the world
  V pushedVelocity;     // the solver body's, with its external force impulse
  V pushedSpin;         // the same with its external torque impulse
  btScalar fixedShare;  // a fixed body's term of a contact row's velocity
};

template <bool Moving>
inline Side sideOf(btSolverBody& b) {
  Side s;
  s.body = &b;
  s.rb = b.m_originalBody;
  if (Moving) {
    s.invInertia = columns(s.rb->getInvInertiaTensorWorld());
    s.pushedVelocity = add(ld(b.m_linearVelocity), ld(b.m_externalForceImpulse));
    s.pushedSpin = add(ld(b.m_angularVelocity), ld(b.m_externalTorqueImpulse));
    s.fixedShare = 0;
  } else {
    // The row's normal and lever are zero here, but Bullet still sums them
    // against the body's velocity.
    s.invInertia = Cols{};
    s.pushedVelocity = s.pushedSpin = zero();
    s.fixedShare = dot(zero(), add(ld(b.m_linearVelocity), zero())) +
                   dot(zero(), add(ld(b.m_angularVelocity), zero()));
  }
  return s;
}

// What the solver info gives every contact row.
struct RowInfo {
  btScalar relaxation, invTimeStep, cfm, erp, linearSlop, restitutionThreshold, warmstart,
      splitThreshold;
  bool splitImpulse;
};

RowInfo rowInfoOf(const btContactSolverInfo& info) {
  RowInfo k;
  k.relaxation = info.m_sor;
  k.invTimeStep = btScalar(1) / info.m_timeStep;
  k.cfm = info.m_globalCfm;
  k.cfm *= k.invTimeStep;
  k.erp = info.m_erp2;
  k.linearSlop = info.m_linearSlop;
  k.restitutionThreshold = info.m_restitutionVelocityThreshold;
  k.warmstart = info.m_warmstartingFactor;
  k.splitImpulse = info.m_splitImpulse;
  k.splitThreshold = info.m_splitImpulsePenetrationThreshold;
  return k;
}

// btSolverBody::internalApplyImpulse.
inline void applyImpulse(const Side& s, V linear, V angular, btScalar impulse) {
  addTo(s.body->internalGetDeltaLinearVelocity(),
        mul(scale(linear, impulse), ld(s.body->m_linearFactor)));
  addTo(s.body->internalGetDeltaAngularVelocity(),
        mul(angular, scale(ld(s.body->m_angularFactor), impulse)));
}

// The contact row of one point, as setupContactConstraint makes it. A and B
// say which bodies move (have a rigid body behind them).
template <bool A, bool B>
void setupContactRow(btSolverConstraint& c, const Side& a, const Side& b, btManifoldPoint& cp,
                     const RowInfo& k, V n, V relPos1, V relPos2, V vel, btScalar& relVelAtPoint) {
  const V torqueAxis0 = cross(relPos1, n);
  const V angA = A ? mul(times(a.invInertia, torqueAxis0), ld(a.rb->getAngularFactor())) : zero();
  const V torqueAxis1 = neg(cross(relPos2, n));
  const V angB = B ? mul(times(b.invInertia, torqueAxis1), ld(b.rb->getAngularFactor())) : zero();
  st(c.m_angularComponentA, angA);
  st(c.m_angularComponentB, angB);
  const V vel1 =
      A ? add(ld(a.rb->getLinearVelocity()), cross(ld(a.rb->getAngularVelocity()), relPos1))
        : zero();
  const V vel2 =
      B ? add(ld(b.rb->getLinearVelocity()), cross(ld(b.rb->getAngularVelocity()), relPos2))
        : zero();
  const Dots d =
      dots(n, cross(angA, relPos1), n, cross(neg(angB), relPos2), n, sub(vel1, vel2), n, vel);
  relVelAtPoint = d.d[3];
  {
    btScalar denom0 = 0.f;
    btScalar denom1 = 0.f;
    if (A) denom0 = a.rb->getInvMass() + d.d[0];
    if (B) denom1 = b.rb->getInvMass() + d.d[1];
    c.m_jacDiagABInv = k.relaxation / (denom0 + denom1 + k.cfm);
  }
  if (A) {
    c.m_contactNormal1 = cp.m_normalWorldOnB;
    st(c.m_relpos1CrossNormal, torqueAxis0);
  } else {
    c.m_contactNormal1.setZero();
    c.m_relpos1CrossNormal.setZero();
  }
  if (B) {
    st(c.m_contactNormal2, neg(n));
    st(c.m_relpos2CrossNormal, torqueAxis1);
  } else {
    c.m_contactNormal2.setZero();
    c.m_relpos2CrossNormal.setZero();
  }

  btScalar restitution = 0.f;
  const btScalar penetration = cp.getDistance() + k.linearSlop;
  {
    const btScalar relVel = d.d[2];
    c.m_friction = cp.m_combinedFriction;
    restitution = bounceOf(relVel, cp.m_combinedRestitution, k.restitutionThreshold);
    if (restitution <= btScalar(0.)) restitution = 0.f;
  }

  // Warm start (the engine always asks for it).
  const btScalar applied = cp.m_appliedImpulse * k.warmstart;
  c.m_appliedImpulse = applied;
  if (A) applyImpulse(a, mul(n, ld(a.body->internalGetInvMass())), angA, applied);
  if (B) applyImpulse(b, mul(n, ld(b.body->internalGetInvMass())), neg(angB), -applied);
  c.m_appliedPushImpulse = 0.f;

  {
    const Dots e = dots(n, a.pushedVelocity, torqueAxis0, a.pushedSpin, neg(n), b.pushedVelocity,
                        torqueAxis1, b.pushedSpin);
    const btScalar vel1Dotn = A ? e.d[0] + e.d[1] : a.fixedShare;
    const btScalar vel2Dotn = B ? e.d[2] + e.d[3] : b.fixedShare;
    const btScalar relVel = vel1Dotn + vel2Dotn;
    btScalar positionalError = 0.f;
    btScalar velocityError = restitution - relVel;
    if (penetration > 0) {
      positionalError = 0;
      velocityError -= penetration * k.invTimeStep;
    } else {
      positionalError = -penetration * k.erp * k.invTimeStep;
    }
    const btScalar jacDiagABInv = c.m_jacDiagABInv;
    const btScalar penetrationImpulse = positionalError * jacDiagABInv;
    const btScalar velocityImpulse = velocityError * jacDiagABInv;
    if (!k.splitImpulse || penetration > k.splitThreshold) {
      c.m_rhs = penetrationImpulse + velocityImpulse;
      c.m_rhsPenetration = 0.f;
    } else {
      c.m_rhs = velocityImpulse;
      c.m_rhsPenetration = penetrationImpulse;
    }
    c.m_cfm = k.cfm * jacDiagABInv;
    c.m_lowerLimit = 0;
    c.m_upperLimit = 1e10f;
  }
}

// The friction row along cp's first lateral direction, as
// addFrictionConstraint makes it.
template <bool A, bool B>
void addFrictionRow(btConstraintArray& pool, const Side& a, const Side& b, int idA, int idB,
                    int frictionIndex, const btManifoldPoint& cp, V relPos1, V relPos2,
                    btScalar relaxation) {
  btSolverConstraint& c = pool.expandNonInitializing();
  c.m_frictionIndex = frictionIndex;
  c.m_solverBodyIdA = idA;
  c.m_solverBodyIdB = idB;
  c.m_friction = cp.m_combinedFriction;
  c.m_originalContactPoint = nullptr;
  c.m_appliedImpulse = 0.f;  // Bullet starts friction rows cold: no warm start
  c.m_appliedPushImpulse = 0.f;
  const V axis = ld(cp.m_lateralFrictionDir1);
  V angA = zero(), angB = zero(), torqueA = zero(), torqueB = zero();
  if (A) {
    c.m_contactNormal1 = cp.m_lateralFrictionDir1;
    torqueA = cross(relPos1, axis);
    st(c.m_relpos1CrossNormal, torqueA);
    angA = mul(times(a.invInertia, torqueA), ld(a.rb->getAngularFactor()));
    st(c.m_angularComponentA, angA);
  } else {
    c.m_contactNormal1.setZero();
    c.m_relpos1CrossNormal.setZero();
    c.m_angularComponentA.setZero();
  }
  const V axis2 = neg(axis);
  if (B) {
    st(c.m_contactNormal2, axis2);
    torqueB = cross(relPos2, axis2);
    st(c.m_relpos2CrossNormal, torqueB);
    angB = mul(times(b.invInertia, torqueB), ld(b.rb->getAngularFactor()));
    st(c.m_angularComponentB, angB);
  } else {
    c.m_contactNormal2.setZero();
    c.m_relpos2CrossNormal.setZero();
    c.m_angularComponentB.setZero();
  }
  btScalar jacDiagABInv;
  {
    const Dots d = dots(axis, cross(angA, relPos1), axis, cross(neg(angB), relPos2));
    btScalar denom0 = 0.f;
    btScalar denom1 = 0.f;
    if (A) denom0 = a.rb->getInvMass() + d.d[0];
    if (B) denom1 = b.rb->getInvMass() + d.d[1];
    jacDiagABInv = relaxation / (denom0 + denom1);
    c.m_jacDiagABInv = jacDiagABInv;
  }
  {
    // A fixed side's terms are zero against zero: +0.
    const Dots e = dots(axis, a.pushedVelocity, torqueA, ld(a.body->m_angularVelocity), axis2,
                        b.pushedVelocity, torqueB, ld(b.body->m_angularVelocity));
    const btScalar vel1Dotn = A ? e.d[0] + e.d[1] : btScalar(0);
    const btScalar vel2Dotn = B ? e.d[2] + e.d[3] : btScalar(0);
    const btScalar relVel = vel1Dotn + vel2Dotn;
    const btScalar velocityError = btScalar(0) - relVel;
    const btScalar velocityImpulse = velocityError * jacDiagABInv;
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
template <bool Moving>
inline V velocityAt(const Side& s, V relPos) {
  if (!Moving) return zero();
  return add(s.pushedVelocity, cross(s.pushedSpin, relPos));
}

// The rows of a manifold's points, for the bodies' kinds A and B.
template <bool A, bool B>
void pointRows(btConstraintArray& contacts, btConstraintArray& frictions,
               btPersistentManifold& manifold, int idA, int idB, btSolverBody& bodyA,
               btSolverBody& bodyB, const btContactSolverInfo& info) {
  const Side a = sideOf<A>(bodyA);
  const Side b = sideOf<B>(bodyB);
  const RowInfo k = rowInfoOf(info);
  const V originA = ld(manifold.getBody0()->getWorldTransform().getOrigin());
  const V originB = ld(manifold.getBody1()->getWorldTransform().getOrigin());
  const btScalar threshold = manifold.getContactProcessingThreshold();
  const int numContacts = manifold.getNumContacts();
  for (int j = 0; j < numContacts; ++j) {
    btManifoldPoint& cp = manifold.getContactPoint(j);
    if (!(cp.getDistance() <= threshold)) continue;
    const int frictionIndex = contacts.size();
    btSolverConstraint& c = contacts.expandNonInitializing();
    c.m_solverBodyIdA = idA;
    c.m_solverBodyIdB = idB;
    c.m_originalContactPoint = &cp;
    const V relPos1 = sub(ld(cp.getPositionWorldOnA()), originA);
    const V relPos2 = sub(ld(cp.getPositionWorldOnB()), originB);
    const V vel = sub(velocityAt<A>(a, relPos1), velocityAt<B>(b, relPos2));
    const V n = ld(cp.m_normalWorldOnB);
    btScalar relVel;
    setupContactRow<A, B>(c, a, b, cp, k, n, relPos1, relPos2, vel, relVel);
    c.m_frictionIndex = frictions.size();

    // One friction direction along the sliding, or any across the normal
    // when there is none.
    const V lateral = sub(vel, scale(n, relVel));
    const btScalar latRelVel = dot(lateral, lateral);
    if (latRelVel > SIMD_EPSILON) {
      st(cp.m_lateralFrictionDir1, scale(lateral, 1.f / root(latRelVel)));
    } else {
      st(cp.m_lateralFrictionDir1, lateral);
      btPlaneSpace1(cp.m_normalWorldOnB, cp.m_lateralFrictionDir1, cp.m_lateralFrictionDir2);
    }
    addFrictionRow<A, B>(frictions, a, b, idA, idB, frictionIndex, cp, relPos1, relPos2,
                         k.relaxation);
  }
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

inline int ContactSolver::solverBodyOf(btCollisionObject& o, btScalar timeStep) {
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
  btConstraintArray& contacts = m_tmpSolverContactConstraintPool;
  btConstraintArray& frictions = m_tmpSolverContactFrictionConstraintPool;
  // Which of the two bodies move is the pair's, not the point's. A body with
  // nothing behind it is the fixed one, of no mass, so not both are.
  if (bodyA.m_originalBody && bodyB.m_originalBody)
    pointRows<true, true>(contacts, frictions, manifold, idA, idB, bodyA, bodyB, info);
  else if (bodyA.m_originalBody)
    pointRows<true, false>(contacts, frictions, manifold, idA, idB, bodyA, bodyB, info);
  else
    pointRows<false, true>(contacts, frictions, manifold, idA, idB, bodyA, bodyB, info);
}

void ContactSolver::convertContacts(btPersistentManifold** manifolds, int numManifolds,
                                    const btContactSolverInfo& info) {
  const bool plainMode =
      !(info.m_solverMode & kOwnFrictionModes) && (info.m_solverMode & SOLVER_USE_WARMSTARTING);
  for (int i = 0; i < numManifolds; ++i) {
    btPersistentManifold& m = *manifolds[i];
    // A manifold without points only has its bodies looked up, either way.
    if (m.getNumContacts() == 0) {
      solverBodyOf(*const_cast<btCollisionObject*>(m.getBody0()), info.m_timeStep);
      solverBodyOf(*const_cast<btCollisionObject*>(m.getBody1()), info.m_timeStep);
    } else if (plainMode && plainManifold(m)) {
      convertPlainContact(m, info);
    } else {
      convertContact(&m, info);
    }
  }
}

}  // namespace eng
