// The sequential-impulse solver's row update, four lanes at a time.
//
// Bullet as packaged here is built without its SIMD paths, and its scalar row
// update takes about 135 instructions; a loaded truck's step solves some two
// thousand rows, so this is where most of its solver time goes. The sums are
// the same; only their order differs, by a rounding.
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>

#include "platform/physics/bullet_bridge.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace eng {

namespace {

#if defined(__SSE2__)
inline __m128 load(const btVector3& v) { return _mm_loadu_ps(v.m_floats); }

// x + y + z of a vector whose w lane may hold anything.
inline float sum3(__m128 v) {
  __m128 y = _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1));
  __m128 z = _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2));
  return _mm_cvtss_f32(_mm_add_ss(_mm_add_ss(v, y), z));
}

inline void apply(btSolverBody& b, const btVector3& normal, const btVector3& angular,
                  float impulse) {
  if (!b.m_originalBody) return;
  const __m128 k = _mm_set1_ps(impulse);
  btVector3& dv = b.internalGetDeltaLinearVelocity();
  btVector3& dw = b.internalGetDeltaAngularVelocity();
  __m128 lin = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(load(normal), load(b.internalGetInvMass())), k),
                          load(b.m_linearFactor));
  __m128 ang = _mm_mul_ps(load(angular), _mm_mul_ps(k, load(b.m_angularFactor)));
  _mm_storeu_ps(dv.m_floats, _mm_add_ps(load(dv), lin));
  _mm_storeu_ps(dw.m_floats, _mm_add_ps(load(dw), ang));
}

// The impulse change a row asks for before its limits are applied.
inline float wanted(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c) {
  __m128 v = _mm_add_ps(
      _mm_add_ps(
          _mm_mul_ps(load(c.m_contactNormal1), load(a.internalGetDeltaLinearVelocity())),
          _mm_mul_ps(load(c.m_relpos1CrossNormal), load(a.internalGetDeltaAngularVelocity()))),
      _mm_add_ps(
          _mm_mul_ps(load(c.m_contactNormal2), load(b.internalGetDeltaLinearVelocity())),
          _mm_mul_ps(load(c.m_relpos2CrossNormal), load(b.internalGetDeltaAngularVelocity()))));
  return c.m_rhs - c.m_appliedImpulse * c.m_cfm - sum3(v) * c.m_jacDiagABInv;
}
#else
inline void apply(btSolverBody& b, const btVector3& normal, const btVector3& angular,
                  float impulse) {
  b.internalApplyImpulse(normal * b.internalGetInvMass(), angular, impulse);
}

inline float wanted(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c) {
  const btScalar v = c.m_contactNormal1.dot(a.internalGetDeltaLinearVelocity()) +
                     c.m_relpos1CrossNormal.dot(a.internalGetDeltaAngularVelocity()) +
                     c.m_contactNormal2.dot(b.internalGetDeltaLinearVelocity()) +
                     c.m_relpos2CrossNormal.dot(b.internalGetDeltaAngularVelocity());
  return c.m_rhs - c.m_appliedImpulse * c.m_cfm - v * c.m_jacDiagABInv;
}
#endif

inline btScalar finish(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c, float delta) {
  apply(a, c.m_contactNormal1, c.m_angularComponentA, delta);
  apply(b, c.m_contactNormal2, c.m_angularComponentB, delta);
  return delta * (1 / c.m_jacDiagABInv);
}

// Bullet's row update: the impulse kept within the row's limits (friction
// rows have an upper one), then applied to both bodies.
template <bool kUpper>
[[gnu::always_inline]] inline btScalar solveRow(btSolverBody& a, btSolverBody& b,
                                                const btSolverConstraint& c) {
  float delta = wanted(a, b, c);
  const float sum = c.m_appliedImpulse + delta;
  if (sum < c.m_lowerLimit) {
    delta = c.m_lowerLimit - c.m_appliedImpulse;
    c.m_appliedImpulse = c.m_lowerLimit;
  } else if (kUpper && sum > c.m_upperLimit) {
    delta = c.m_upperLimit - c.m_appliedImpulse;
    c.m_appliedImpulse = c.m_upperLimit;
  } else {
    c.m_appliedImpulse = sum;
  }
  return finish(a, b, c, delta);
}

}  // namespace

btScalar solveRowGeneric(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c) {
  return solveRow<true>(a, b, c);
}

btScalar solveRowLowerLimit(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c) {
  return solveRow<false>(a, b, c);
}

// Bullet's setup, then each row's two bodies (and a friction row's contact)
// found once for all the passes over it.
btScalar ContactSolver::solveGroupCacheFriendlySetup(
    btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds, int numManifolds,
    btTypedConstraint** constraints, int numConstraints, const btContactSolverInfo& info,
    btIDebugDraw* debugDrawer) {
  const btScalar r = btSequentialImpulseConstraintSolver::solveGroupCacheFriendlySetup(
      bodies, numBodies, manifolds, numManifolds, constraints, numConstraints, info, debugDrawer);
  btSolverBody* const pool = m_tmpSolverBodyPool.size() ? &m_tmpSolverBodyPool[0] : nullptr;
  const btSolverConstraint* const contacts =
      m_tmpSolverContactConstraintPool.size() ? &m_tmpSolverContactConstraintPool[0] : nullptr;
  const int numContacts = m_tmpSolverContactConstraintPool.size();
  const int numFrictions = m_tmpSolverContactFrictionConstraintPool.size();
  rowRefs_.resize(static_cast<size_t>(numContacts + numFrictions +
                                      m_tmpSolverContactRollingFrictionConstraintPool.size()));
  RowRefs* refs = rowRefs_.data();
  auto refer = [&](const btConstraintArray& rows, bool friction) {
    for (int j = 0; j < rows.size(); ++j, ++refs) {
      const btSolverConstraint& c = rows[j];
      refs->a = &pool[c.m_solverBodyIdA];
      refs->b = &pool[c.m_solverBodyIdB];
      refs->contact = friction ? &contacts[c.m_frictionIndex] : nullptr;
    }
  };
  refer(m_tmpSolverContactConstraintPool, false);
  refer(m_tmpSolverContactFrictionConstraintPool, true);
  refer(m_tmpSolverContactRollingFrictionConstraintPool, true);
  return r;
}

// One pass as Bullet makes it when nothing asks for more: every contact row,
// then every friction row within its contact's grip, then rolling friction.
// Joints, shuffled or interleaved rows take Bullet's own pass.
btScalar ContactSolver::solveSingleIteration(int iteration, btCollisionObject** bodies,
                                             int numBodies, btPersistentManifold** manifolds,
                                             int numManifolds, btTypedConstraint** constraints,
                                             int numConstraints, const btContactSolverInfo& info,
                                             btIDebugDraw* debugDrawer) {
  constexpr int kOwnOrder =
      SOLVER_RANDMIZE_ORDER | SOLVER_INTERLEAVE_CONTACT_AND_FRICTION_CONSTRAINTS;
  if (numConstraints > 0 || m_tmpSolverNonContactConstraintPool.size() > 0 ||
      (info.m_solverMode & kOwnOrder))
    return btSequentialImpulseConstraintSolver::solveSingleIteration(
        iteration, bodies, numBodies, manifolds, numManifolds, constraints, numConstraints, info,
        debugDrawer);
  if (iteration >= info.m_numIterations) return 0;
  // Bullet's setup lists every pool's rows in order (only its shuffled mode,
  // which takes Bullet's pass, reorders them), so row j is the pool's j-th.
  // The rows are solved in place rather than called: a call per row costs
  // about as much as the loop around it.
  auto rows = [](btConstraintArray& a) { return a.size() ? &a[0] : nullptr; };
  btSolverConstraint* const contacts = rows(m_tmpSolverContactConstraintPool);
  btSolverConstraint* const frictions = rows(m_tmpSolverContactFrictionConstraintPool);
  btSolverConstraint* const rollings = rows(m_tmpSolverContactRollingFrictionConstraintPool);
  const int numContacts = m_tmpSolverContactConstraintPool.size();
  const int numFrictions = m_tmpSolverContactFrictionConstraintPool.size();
  const int numRollings = m_tmpSolverContactRollingFrictionConstraintPool.size();
  const RowRefs* const contactRefs = rowRefs_.data();
  const RowRefs* const frictionRefs = contactRefs + numContacts;
  const RowRefs* const rollingRefs = frictionRefs + numFrictions;
  btScalar residual = 0;
  auto keep = [&residual](btScalar r) { residual = btMax(residual, r * r); };
  for (int j = 0; j < numContacts; ++j)
    keep(solveRow<false>(*contactRefs[j].a, *contactRefs[j].b, contacts[j]));
  for (int j = 0; j < numFrictions; ++j) {
    btSolverConstraint& f = frictions[j];
    const btScalar grip = frictionRefs[j].contact->m_appliedImpulse;
    if (grip <= 0) continue;
    f.m_lowerLimit = -(f.m_friction * grip);
    f.m_upperLimit = f.m_friction * grip;
    keep(solveRow<true>(*frictionRefs[j].a, *frictionRefs[j].b, f));
  }
  for (int j = 0; j < numRollings; ++j) {
    btSolverConstraint& f = rollings[j];
    const btScalar grip = rollingRefs[j].contact->m_appliedImpulse;
    if (grip <= 0) continue;
    const btScalar most = btMin(f.m_friction * grip, f.m_friction);
    f.m_lowerLimit = -most;
    f.m_upperLimit = most;
    keep(solveRow<true>(*rollingRefs[j].a, *rollingRefs[j].b, f));
  }
  return residual;
}

// Bullet's split-impulse passes over the contact rows, as its own loop makes
// them when nothing asks for more. Its row (the one this Bullet build always
// sets) moves nothing when a row has no penetration to recover and returns
// the product below; only the other rows are handed to it.
void ContactSolver::solveGroupCacheFriendlySplitImpulseIterations(
    btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds, int numManifolds,
    btTypedConstraint** constraints, int numConstraints, const btContactSolverInfo& info,
    btIDebugDraw* debugDrawer) {
  if (numConstraints > 0 || m_tmpSolverNonContactConstraintPool.size() > 0 ||
      (info.m_solverMode & SOLVER_RANDMIZE_ORDER)) {
    btSequentialImpulseConstraintSolver::solveGroupCacheFriendlySplitImpulseIterations(
        bodies, numBodies, manifolds, numManifolds, constraints, numConstraints, info, debugDrawer);
    return;
  }
  if (!info.m_splitImpulse) return;
  btSolverBody* const pool = m_tmpSolverBodyPool.size() ? &m_tmpSolverBodyPool[0] : nullptr;
  const int numContacts = m_tmpSolverContactConstraintPool.size();
  btSolverConstraint* const contacts = numContacts ? &m_tmpSolverContactConstraintPool[0] : nullptr;
  for (int iteration = 0; iteration < info.m_numIterations; iteration++) {
    btScalar residual = 0.f;
    for (int j = 0; j < numContacts; j++) {
      btSolverConstraint& c = contacts[j];
      const btScalar r = c.m_rhsPenetration
                             ? m_resolveSplitPenetrationImpulse(pool[c.m_solverBodyIdA],
                                                                pool[c.m_solverBodyIdB], c)
                             : btScalar(0.0 * (1. / double(c.m_jacDiagABInv)));
      residual = btMax(residual, r * r);
    }
    if (residual <= info.m_leastSquaresResidualThreshold || iteration >= info.m_numIterations - 1)
      break;
  }
}

}  // namespace eng
