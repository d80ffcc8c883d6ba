// The solver's contact and friction rows built from the step's manifolds.
//
// Bullet as packaged here runs this through out-of-line calls per point, each
// testing for features the engine never turns on (contact stiffness, rolling
// friction, friction anchors, cached or two friction directions). This is the
// same arithmetic in the same order for the case the engine makes; a manifold
// asking for anything else is handed to Bullet's own.
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>

#include "platform/physics/bullet_bridge.h"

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

}  // namespace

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

void ContactSolver::setupContactRow(btSolverConstraint& c, btSolverBody& bodyA, btSolverBody& bodyB,
                                    btManifoldPoint& cp, const btContactSolverInfo& info,
                                    const btVector3& relPos1, const btVector3& relPos2) {
  btRigidBody* rb0 = bodyA.m_originalBody;
  btRigidBody* rb1 = bodyB.m_originalBody;
  const btScalar relaxation = info.m_sor;
  const btScalar invTimeStep = btScalar(1) / info.m_timeStep;
  btScalar cfm = info.m_globalCfm;
  const btScalar erp = info.m_erp2;
  cfm *= invTimeStep;

  const btVector3 torqueAxis0 = relPos1.cross(cp.m_normalWorldOnB);
  c.m_angularComponentA =
      rb0 ? rb0->getInvInertiaTensorWorld() * torqueAxis0 * rb0->getAngularFactor()
          : btVector3(0, 0, 0);
  const btVector3 torqueAxis1 = relPos2.cross(cp.m_normalWorldOnB);
  c.m_angularComponentB =
      rb1 ? rb1->getInvInertiaTensorWorld() * -torqueAxis1 * rb1->getAngularFactor()
          : btVector3(0, 0, 0);
  {
    btVector3 vec;
    btScalar denom0 = 0.f;
    btScalar denom1 = 0.f;
    if (rb0) {
      vec = (c.m_angularComponentA).cross(relPos1);
      denom0 = rb0->getInvMass() + cp.m_normalWorldOnB.dot(vec);
    }
    if (rb1) {
      vec = (-c.m_angularComponentB).cross(relPos2);
      denom1 = rb1->getInvMass() + cp.m_normalWorldOnB.dot(vec);
    }
    c.m_jacDiagABInv = relaxation / (denom0 + denom1 + cfm);
  }
  if (rb0) {
    c.m_contactNormal1 = cp.m_normalWorldOnB;
    c.m_relpos1CrossNormal = torqueAxis0;
  } else {
    c.m_contactNormal1.setZero();
    c.m_relpos1CrossNormal.setZero();
  }
  if (rb1) {
    c.m_contactNormal2 = -cp.m_normalWorldOnB;
    c.m_relpos2CrossNormal = -torqueAxis1;
  } else {
    c.m_contactNormal2.setZero();
    c.m_relpos2CrossNormal.setZero();
  }

  btScalar restitution = 0.f;
  const btScalar penetration = cp.getDistance() + info.m_linearSlop;
  {
    const btVector3 vel1 = rb0 ? rb0->getVelocityInLocalPoint(relPos1) : btVector3(0, 0, 0);
    const btVector3 vel2 = rb1 ? rb1->getVelocityInLocalPoint(relPos2) : btVector3(0, 0, 0);
    const btVector3 vel = vel1 - vel2;
    const btScalar relVel = cp.m_normalWorldOnB.dot(vel);
    c.m_friction = cp.m_combinedFriction;
    restitution = bounceOf(relVel, cp.m_combinedRestitution, info.m_restitutionVelocityThreshold);
    if (restitution <= btScalar(0.)) restitution = 0.f;
  }

  // Warm start (the engine always asks for it).
  c.m_appliedImpulse = cp.m_appliedImpulse * info.m_warmstartingFactor;
  if (rb0)
    bodyA.internalApplyImpulse(c.m_contactNormal1 * bodyA.internalGetInvMass(),
                               c.m_angularComponentA, c.m_appliedImpulse);
  if (rb1)
    bodyB.internalApplyImpulse(-c.m_contactNormal2 * bodyB.internalGetInvMass(),
                               -c.m_angularComponentB, -(btScalar)c.m_appliedImpulse);
  c.m_appliedPushImpulse = 0.f;

  {
    const btVector3 forceA =
        bodyA.m_originalBody ? bodyA.m_externalForceImpulse : btVector3(0, 0, 0);
    const btVector3 torqueA =
        bodyA.m_originalBody ? bodyA.m_externalTorqueImpulse : btVector3(0, 0, 0);
    const btVector3 forceB =
        bodyB.m_originalBody ? bodyB.m_externalForceImpulse : btVector3(0, 0, 0);
    const btVector3 torqueB =
        bodyB.m_originalBody ? bodyB.m_externalTorqueImpulse : btVector3(0, 0, 0);
    const btScalar vel1Dotn = c.m_contactNormal1.dot(bodyA.m_linearVelocity + forceA) +
                              c.m_relpos1CrossNormal.dot(bodyA.m_angularVelocity + torqueA);
    const btScalar vel2Dotn = c.m_contactNormal2.dot(bodyB.m_linearVelocity + forceB) +
                              c.m_relpos2CrossNormal.dot(bodyB.m_angularVelocity + torqueB);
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

void ContactSolver::addFrictionRow(const btVector3& axis, int idA, int idB, int frictionIndex,
                                   btManifoldPoint& cp, const btVector3& relPos1,
                                   const btVector3& relPos2, btScalar relaxation) {
  btSolverConstraint& c = m_tmpSolverContactFrictionConstraintPool.expandNonInitializing();
  c.m_frictionIndex = frictionIndex;
  btSolverBody& bodyA = m_tmpSolverBodyPool[idA];
  btSolverBody& bodyB = m_tmpSolverBodyPool[idB];
  btRigidBody* body0 = bodyA.m_originalBody;
  btRigidBody* body1 = bodyB.m_originalBody;
  c.m_solverBodyIdA = idA;
  c.m_solverBodyIdB = idB;
  c.m_friction = cp.m_combinedFriction;
  c.m_originalContactPoint = nullptr;
  c.m_appliedImpulse = 0.f;  // Bullet starts friction rows cold: no warm start
  c.m_appliedPushImpulse = 0.f;
  if (body0) {
    c.m_contactNormal1 = axis;
    const btVector3 torqueAxis = relPos1.cross(c.m_contactNormal1);
    c.m_relpos1CrossNormal = torqueAxis;
    c.m_angularComponentA =
        body0->getInvInertiaTensorWorld() * torqueAxis * body0->getAngularFactor();
  } else {
    c.m_contactNormal1.setZero();
    c.m_relpos1CrossNormal.setZero();
    c.m_angularComponentA.setZero();
  }
  if (body1) {
    c.m_contactNormal2 = -axis;
    const btVector3 torqueAxis = relPos2.cross(c.m_contactNormal2);
    c.m_relpos2CrossNormal = torqueAxis;
    c.m_angularComponentB =
        body1->getInvInertiaTensorWorld() * torqueAxis * body1->getAngularFactor();
  } else {
    c.m_contactNormal2.setZero();
    c.m_relpos2CrossNormal.setZero();
    c.m_angularComponentB.setZero();
  }
  {
    btVector3 vec;
    btScalar denom0 = 0.f;
    btScalar denom1 = 0.f;
    if (body0) {
      vec = (c.m_angularComponentA).cross(relPos1);
      denom0 = body0->getInvMass() + axis.dot(vec);
    }
    if (body1) {
      vec = (-c.m_angularComponentB).cross(relPos2);
      denom1 = body1->getInvMass() + axis.dot(vec);
    }
    c.m_jacDiagABInv = relaxation / (denom0 + denom1);
  }
  {
    const btScalar vel1Dotn =
        c.m_contactNormal1.dot(body0 ? bodyA.m_linearVelocity + bodyA.m_externalForceImpulse
                                     : btVector3(0, 0, 0)) +
        c.m_relpos1CrossNormal.dot(body0 ? bodyA.m_angularVelocity : btVector3(0, 0, 0));
    const btScalar vel2Dotn =
        c.m_contactNormal2.dot(body1 ? bodyB.m_linearVelocity + bodyB.m_externalForceImpulse
                                     : btVector3(0, 0, 0)) +
        c.m_relpos2CrossNormal.dot(body1 ? bodyB.m_angularVelocity : btVector3(0, 0, 0));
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

  for (int j = 0; j < manifold.getNumContacts(); ++j) {
    btManifoldPoint& cp = manifold.getContactPoint(j);
    if (!(cp.getDistance() <= manifold.getContactProcessingThreshold())) continue;
    const int frictionIndex = m_tmpSolverContactConstraintPool.size();
    btSolverConstraint& c = m_tmpSolverContactConstraintPool.expandNonInitializing();
    c.m_solverBodyIdA = idA;
    c.m_solverBodyIdB = idB;
    c.m_originalContactPoint = &cp;
    const btVector3 relPos1 = cp.getPositionWorldOnA() - colObj0->getWorldTransform().getOrigin();
    const btVector3 relPos2 = cp.getPositionWorldOnB() - colObj1->getWorldTransform().getOrigin();
    btVector3 vel1, vel2;
    bodyA.getVelocityInLocalPointNoDelta(relPos1, vel1);
    bodyB.getVelocityInLocalPointNoDelta(relPos2, vel2);
    const btVector3 vel = vel1 - vel2;
    const btScalar relVel = cp.m_normalWorldOnB.dot(vel);
    setupContactRow(c, bodyA, bodyB, cp, info, relPos1, relPos2);
    c.m_frictionIndex = m_tmpSolverContactFrictionConstraintPool.size();
    const btScalar relaxation = info.m_sor;

    // One friction direction along the sliding, or any across the normal
    // when there is none.
    cp.m_lateralFrictionDir1 = vel - cp.m_normalWorldOnB * relVel;
    const btScalar latRelVel = cp.m_lateralFrictionDir1.length2();
    if (latRelVel > SIMD_EPSILON)
      cp.m_lateralFrictionDir1 *= 1.f / btSqrt(latRelVel);
    else
      btPlaneSpace1(cp.m_normalWorldOnB, cp.m_lateralFrictionDir1, cp.m_lateralFrictionDir2);
    addFrictionRow(cp.m_lateralFrictionDir1, idA, idB, frictionIndex, cp, relPos1, relPos2,
                   relaxation);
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
