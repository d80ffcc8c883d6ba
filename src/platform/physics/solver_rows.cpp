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

// A row's vector. Bullet's pools of rows start 16-byte aligned and a row's
// size is a multiple of 16, so a pooled row's vectors can be read aligned,
// straight into the products that use them. (A solver body's size is not.)
static_assert(sizeof(btSolverConstraint) % 16 == 0);
template <bool kPooled>
inline __m128 rowLoad(const btVector3& v) {
  return kPooled ? _mm_load_ps(v.m_floats) : _mm_loadu_ps(v.m_floats);
}

// x + y + z of a vector whose w lane may hold anything. The lanes are
// turned as integers: that shuffle writes a new register instead of copying
// the vector first.
template <int kLane>
inline __m128 lane(__m128 v) {
  return _mm_castsi128_ps(
      _mm_shuffle_epi32(_mm_castps_si128(v), _MM_SHUFFLE(kLane, kLane, kLane, kLane)));
}
inline float sum3(__m128 v) {
  return _mm_cvtss_f32(_mm_add_ss(_mm_add_ss(v, lane<1>(v)), lane<2>(v)));
}

template <bool kPooled>
inline void apply(btSolverBody& b, const btVector3& normal, const btVector3& angular, __m128 k) {
  if (!b.m_originalBody) return;
  btVector3& dv = b.internalGetDeltaLinearVelocity();
  btVector3& dw = b.internalGetDeltaAngularVelocity();
  __m128 lin =
      _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(rowLoad<kPooled>(normal), load(b.internalGetInvMass())), k),
                 load(b.m_linearFactor));
  __m128 ang = _mm_mul_ps(rowLoad<kPooled>(angular), _mm_mul_ps(k, load(b.m_angularFactor)));
  _mm_storeu_ps(dv.m_floats, _mm_add_ps(load(dv), lin));
  _mm_storeu_ps(dw.m_floats, _mm_add_ps(load(dw), ang));
}

// The impulse change a row asks for before its limits are applied.
template <bool kPooled>
inline float wanted(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c) {
  auto row = [](const btVector3& v) { return rowLoad<kPooled>(v); };
  __m128 v = _mm_add_ps(
      _mm_add_ps(
          _mm_mul_ps(row(c.m_contactNormal1), load(a.internalGetDeltaLinearVelocity())),
          _mm_mul_ps(row(c.m_relpos1CrossNormal), load(a.internalGetDeltaAngularVelocity()))),
      _mm_add_ps(
          _mm_mul_ps(row(c.m_contactNormal2), load(b.internalGetDeltaLinearVelocity())),
          _mm_mul_ps(row(c.m_relpos2CrossNormal), load(b.internalGetDeltaAngularVelocity()))));
  return c.m_rhs - c.m_appliedImpulse * c.m_cfm - sum3(v) * c.m_jacDiagABInv;
}
inline __m128 impulseOf(float delta) { return _mm_set1_ps(delta); }
#else
inline float impulseOf(float delta) { return delta; }

template <bool kPooled>
inline void apply(btSolverBody& b, const btVector3& normal, const btVector3& angular,
                  float impulse) {
  b.internalApplyImpulse(normal * b.internalGetInvMass(), angular, impulse);
}

template <bool kPooled>
inline float wanted(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c) {
  const btScalar v = c.m_contactNormal1.dot(a.internalGetDeltaLinearVelocity()) +
                     c.m_relpos1CrossNormal.dot(a.internalGetDeltaAngularVelocity()) +
                     c.m_contactNormal2.dot(b.internalGetDeltaLinearVelocity()) +
                     c.m_relpos2CrossNormal.dot(b.internalGetDeltaAngularVelocity());
  return c.m_rhs - c.m_appliedImpulse * c.m_cfm - v * c.m_jacDiagABInv;
}
#endif

// The change over the row's diagonal is returned times the diagonal's
// reciprocal, which a pass may keep from the pass before.
template <bool kPooled>
inline btScalar finish(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c, float delta,
                       float inverseDiag) {
  const auto k = impulseOf(delta);
  apply<kPooled>(a, c.m_contactNormal1, c.m_angularComponentA, k);
  apply<kPooled>(b, c.m_contactNormal2, c.m_angularComponentB, k);
  return delta * inverseDiag;
}

// Bullet's row update: the impulse kept within the row's limits (friction
// rows have an upper one), then applied to both bodies.
template <bool kUpper, bool kPooled = false>
[[gnu::always_inline]] inline btScalar solveRow(btSolverBody& a, btSolverBody& b,
                                                const btSolverConstraint& c, float lower,
                                                float upper, float inverseDiag) {
  float delta = wanted<kPooled>(a, b, c);
  const float sum = c.m_appliedImpulse + delta;
  if (sum < lower) {
    delta = lower - c.m_appliedImpulse;
    c.m_appliedImpulse = lower;
  } else if (kUpper && sum > upper) {
    delta = upper - c.m_appliedImpulse;
    c.m_appliedImpulse = upper;
  } else {
    c.m_appliedImpulse = sum;
  }
  return finish<kPooled>(a, b, c, delta, inverseDiag);
}

}  // namespace

btScalar solveRowGeneric(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c) {
  return solveRow<true>(a, b, c, c.m_lowerLimit, c.m_upperLimit, 1 / c.m_jacDiagABInv);
}

btScalar solveRowLowerLimit(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c) {
  return solveRow<false>(a, b, c, c.m_lowerLimit, 0, 1 / c.m_jacDiagABInv);
}

// Bullet's setup; the first pass over its rows finds their bodies.
btScalar ContactSolver::solveGroupCacheFriendlySetup(
    btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds, int numManifolds,
    btTypedConstraint** constraints, int numConstraints, const btContactSolverInfo& info,
    btIDebugDraw* debugDrawer) {
  refsFound_ = false;
  return btSequentialImpulseConstraintSolver::solveGroupCacheFriendlySetup(
      bodies, numBodies, manifolds, numManifolds, constraints, numConstraints, info, debugDrawer);
}

// One pass as Bullet makes it when nothing asks for more: every contact row,
// then every friction row within its contact's grip, then rolling friction.
// A friction row's limits are handed to its update rather than kept on the
// row: nothing reads them after the pass.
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
  if (refsFound_) return solvePass<false>();
  const size_t numRows = static_cast<size_t>(
      m_tmpSolverContactConstraintPool.size() + m_tmpSolverContactFrictionConstraintPool.size() +
      m_tmpSolverContactRollingFrictionConstraintPool.size());
  if (rowRefs_.size() < numRows) rowRefs_.resize(numRows);
  refsFound_ = true;
  return solvePass<true>();
}

// Bullet's setup lists every pool's rows in order (only its shuffled mode,
// which takes Bullet's pass, reorders them), so row j is the pool's j-th.
// Each row's two bodies (and a friction row's contact) and the reciprocal of
// its diagonal are found at the first pass after the set-up and kept for the passes after it. The
// rows are solved in place rather than called: a call per row costs about as much as the loop
// around it.
template <bool kFind>
btScalar ContactSolver::solvePass() {
  auto rows = [](btConstraintArray& a) { return a.size() ? &a[0] : nullptr; };
  btSolverBody* const pool = m_tmpSolverBodyPool.size() ? &m_tmpSolverBodyPool[0] : nullptr;
  btSolverConstraint* const contacts = rows(m_tmpSolverContactConstraintPool);
  btSolverConstraint* const frictions = rows(m_tmpSolverContactFrictionConstraintPool);
  btSolverConstraint* const rollings = rows(m_tmpSolverContactRollingFrictionConstraintPool);
  const int numContacts = m_tmpSolverContactConstraintPool.size();
  const int numFrictions = m_tmpSolverContactFrictionConstraintPool.size();
  const int numRollings = m_tmpSolverContactRollingFrictionConstraintPool.size();
  RowRefs* const contactRefs = rowRefs_.data();
  RowRefs* const frictionRefs = contactRefs + numContacts;
  RowRefs* const rollingRefs = frictionRefs + numFrictions;
  auto refsOf = [&](RowRefs& r, const btSolverConstraint& c, bool friction) -> const RowRefs& {
    if (kFind) {
      r.a = &pool[c.m_solverBodyIdA];
      r.b = &pool[c.m_solverBodyIdB];
      r.contact = friction ? &contacts[c.m_frictionIndex] : nullptr;
      r.inverseDiag = 1 / c.m_jacDiagABInv;
    }
    return r;
  };
  btScalar residual = 0;
  auto keep = [&residual](btScalar r) { residual = btMax(residual, r * r); };
  for (int j = 0; j < numContacts; ++j) {
    const RowRefs& r = refsOf(contactRefs[j], contacts[j], false);
    keep(
        solveRow<false, true>(*r.a, *r.b, contacts[j], contacts[j].m_lowerLimit, 0, r.inverseDiag));
  }
  for (int j = 0; j < numFrictions; ++j) {
    btSolverConstraint& f = frictions[j];
    const RowRefs& r = refsOf(frictionRefs[j], f, true);
    const btScalar grip = r.contact->m_appliedImpulse;
    if (grip <= 0) continue;
    keep(solveRow<true, true>(*r.a, *r.b, f, -(f.m_friction * grip), f.m_friction * grip,
                              r.inverseDiag));
  }
  for (int j = 0; j < numRollings; ++j) {
    btSolverConstraint& f = rollings[j];
    const RowRefs& r = refsOf(rollingRefs[j], f, true);
    const btScalar grip = r.contact->m_appliedImpulse;
    if (grip <= 0) continue;
    const btScalar most = btMin(f.m_friction * grip, f.m_friction);
    keep(solveRow<true, true>(*r.a, *r.b, f, -most, most, r.inverseDiag));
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
