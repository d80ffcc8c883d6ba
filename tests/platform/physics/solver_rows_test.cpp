// The engine's solver rows against Bullet's own scalar ones: the same impulse,
// clamped the same way, applied to the same bodies.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine_bullet.h"
#include "platform/physics/bullet_bridge.h"

using namespace eng;

namespace {

// w lanes full of junk: the rows must read x, y and z only.
btVector3 v(float x, float y, float z) {
  // The three-argument constructor zeroes the fourth lane, so the junk goes in afterwards. At
  // 1e30, one four-lane dot product that let it through would swamp every real term.
  btVector3 r(x, y, z);
  r.m_floats[3] = 1e30f;
  return r;
}

// Everything sits here by value, so copying a Row gives a second solve the same starting state.
// Only the owner pointers inside the bodies are shared between copies.
struct Row {
  btSolverBody a, b;
  btSolverConstraint c;
};

Row makeRow(float rhs, float applied, float lower, float upper, btRigidBody* bodyA,
            btRigidBody* bodyB) {
  Row r{};
  auto body = [](btSolverBody& s, btRigidBody* owner, float k) {
    // Bullet applies an impulse only to a solver body that has an owner. A null one stands for a
    // fixed body, whose velocity changes must stay as set here.
    s.m_originalBody = owner;
    s.internalGetDeltaLinearVelocity() = v(0.3f * k, -1.2f, 0.05f * k);
    s.internalGetDeltaAngularVelocity() = v(0.1f, 0.4f * k, -0.7f);
    s.internalSetInvMass(v(1 / 18.0f, 1 / 18.0f, 0));
    s.m_linearFactor = v(1, 1, 0);
    s.m_angularFactor = v(0, 0, 1);
  };
  // The factors give the two bodies different motion: linear (0.3, -1.2, 0.05) for a and (-0.6,
  // -1.2, -0.1) for b. Swapping the bodies in a row would therefore show.
  body(r.a, bodyA, 1);
  body(r.b, bodyB, -2);
  r.c.m_contactNormal1 = v(0.1f, 0.99f, 0);
  r.c.m_contactNormal2 = v(-0.1f, -0.99f, 0);
  r.c.m_relpos1CrossNormal = v(0, 0, 0.21f);
  r.c.m_relpos2CrossNormal = v(0, 0, -0.13f);
  r.c.m_angularComponentA = v(0, 0, 2.5f);
  r.c.m_angularComponentB = v(0, 0, -1.5f);
  // With the velocities above, a contributes -1.305 along the row and b 1.339, together 0.034.
  // Times 7.5, that takes 0.255 off the impulse, and the cfm term takes off another 0.01 times the
  // impulse already applied.
  r.c.m_jacDiagABInv = 7.5f;
  r.c.m_cfm = 0.01f;
  r.c.m_rhs = rhs;
  r.c.m_appliedImpulse = applied;
  r.c.m_lowerLimit = lower;
  r.c.m_upperLimit = upper;
  return r;
}

// Compares x, y and z only, since the fourth lanes hold junk. The tolerance is absolute near zero
// and grows with the expected value.
void expectSame(const btVector3& a, const btVector3& b) {
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(a[i], b[i], 1e-5f * (1 + std::fabs(b[i]))) << "lane " << i;
}

}  // namespace

TEST(SolverRows, MatchBulletsScalarRowsInsideAndAtTheirLimits) {
  btSequentialImpulseConstraintSolver bullet;
  // The owners only supply non-null pointers. Their mass of 1 never enters a row, because makeRow
  // sets the inverse masses itself.
  btRigidBody ownerA(btRigidBody::btRigidBodyConstructionInfo(1, nullptr, nullptr));
  btRigidBody ownerB(btRigidBody::btRigidBodyConstructionInfo(1, nullptr, nullptr));
  // By Bullet's generic row, the first case adds 3 - 0.01 - 0.255 = 2.735 and ends at 3.735,
  // unclamped. The second would reach -38.275, so it is cut to 0 by a change of -2. The third
  // would reach 40.24 and stops at 1.5, a change of 1.
  struct Case {
    const char* what;
    float rhs, applied, lower, upper;
    bool staticB;
  } cases[] = {
      {"inside the limits", 3, 1, 0, 1e30f, false},
      {"pulled below the lower limit", -40, 2, 0, 1e30f, false},
      {"pushed past the upper limit (friction)", 40, 0.5f, -1.5f, 1.5f, false},
      {"against a fixed body", 3, 1, 0, 1e30f, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    btRigidBody* b = k.staticB ? nullptr : &ownerB;
    // The lower-limit row ignores the upper bound, so the friction case ends at 40.24 here instead
    // of 1.5. Both variants need a fresh row, because solving one alters its bodies and impulse.
    for (bool lowerOnly : {false, true}) {
      Row mine = makeRow(k.rhs, k.applied, k.lower, k.upper, &ownerA, b);
      Row ref = mine;
      btScalar got = lowerOnly ? solveRowLowerLimit(mine.a, mine.b, mine.c)
                               : solveRowGeneric(mine.a, mine.b, mine.c);
      // Asks for the scalar rows by name, because the solver may pick SIMD ones by default.
      btScalar want = lowerOnly
                          ? bullet.getScalarConstraintRowSolverLowerLimit()(ref.a, ref.b, ref.c)
                          : bullet.getScalarConstraintRowSolverGeneric()(ref.a, ref.b, ref.c);
      EXPECT_NEAR(got, want, 1e-4f * (1 + std::fabs(want)));
      EXPECT_NEAR(mine.c.m_appliedImpulse, ref.c.m_appliedImpulse,
                  1e-5f * (1 + std::fabs(ref.c.m_appliedImpulse)));
      expectSame(mine.a.internalGetDeltaLinearVelocity(), ref.a.internalGetDeltaLinearVelocity());
      expectSame(mine.a.internalGetDeltaAngularVelocity(), ref.a.internalGetDeltaAngularVelocity());
      expectSame(mine.b.internalGetDeltaLinearVelocity(), ref.b.internalGetDeltaLinearVelocity());
      expectSame(mine.b.internalGetDeltaAngularVelocity(), ref.b.internalGetDeltaAngularVelocity());
    }
  }
}

namespace {

// A crate thrown along a floor, through a whole world with the given solver.
btTransform slide(btSequentialImpulseConstraintSolver& solver, btVector3& velocity) {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher(&config);
  btDbvtBroadphase broadphase;
  btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
  world.setGravity(btVector3(0, -9.81f, 0));
  btBoxShape floorShape(btVector3(50, 1, 50)), crateShape(btVector3(0.4f, 0.25f, 0.3f));
  btRigidBody floor(0, nullptr, &floorShape);
  // The floor's half height is 1, so a centre at -1 puts its top at y = 0.
  floor.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -1, 0)));
  btVector3 inertia;
  crateShape.calculateLocalInertia(18, inertia);
  btRigidBody crate(18, nullptr, &crateShape, inertia);
  // Tilted by 0.05 rad, the crate has its lowest edge about 0.03 above the floor, so it lands on
  // an edge first.
  crate.setWorldTransform(
      btTransform(btQuaternion(btVector3(0, 0, 1), 0.05f), btVector3(0, 0.3f, 0)));
  // Bullet multiplies the two frictions. With the floor's default of 0.5 that makes 0.275, or
  // about 2.7 m/s² of braking: some 3.2 m/s over the run, so the crate should still be sliding at
  // the end.
  crate.setFriction(0.55f);
  crate.setRollingFriction(0.01f);
  crate.setLinearVelocity(btVector3(4, 0, 0.5f));
  crate.setActivationState(DISABLE_DEACTIVATION);
  world.addRigidBody(&floor);
  world.addRigidBody(&crate);
  // Zero substeps makes Bullet take exactly one step of the given length per call, 1.2 s in all.
  for (int i = 0; i < 60; ++i) world.stepSimulation(0.02f, 0, 0.02f);
  velocity = crate.getLinearVelocity();
  btTransform t = crate.getWorldTransform();
  // The bodies are declared after the world and so are destroyed before it. They must leave it
  // first, or its destructor would reach dead objects.
  world.removeRigidBody(&crate);
  world.removeRigidBody(&floor);
  return t;
}

}  // namespace

// Compares where two whole runs end, within 2 mm and 2 mm/s rather than bit for bit, since small
// differences in rounding carry on from step to step.
TEST(SolverRows, ASlidingCrateEndsWhereBulletsOwnSolverLeavesIt) {
  btSequentialImpulseConstraintSolver bullet;
  ContactSolver mine;
  btVector3 vb, vm;
  btTransform tb = slide(bullet, vb), tm = slide(mine, vm);
  EXPECT_LT(vb.length(), 4.0f);  // friction slowed it
  EXPECT_LT((tm.getOrigin() - tb.getOrigin()).length(), 2e-3f);
  EXPECT_LT((vm - vb).length(), 2e-3f);
  // Compares the crates' own y axes. A dot product above 0.9999 leaves them less than about 0.8
  // degrees apart.
  EXPECT_GT(std::fabs(tm.getBasis().getColumn(1).dot(tb.getBasis().getColumn(1))), 0.9999f);
}

namespace {

// The solver's own pass, or the same rows handed one at a time to the row
// updates above in Bullet's order (a friction row's limits set on the row, as
// Bullet's pass sets them); either way every body's velocity changes, every
// row's impulse and the residual after every pass.
template <bool kOwnPass>
struct PassTrace : ContactSolver {
  std::vector<btScalar> trace;
  // Both variants record here after their pass, in one fixed order, so equal positions in two
  // traces mean the same quantity as long as the pools match in size.
  btScalar solveSingleIteration(int iteration, btCollisionObject** bodies, int numBodies,
                                btPersistentManifold** manifolds, int numManifolds,
                                btTypedConstraint** constraints, int numConstraints,
                                const btContactSolverInfo& info, btIDebugDraw* draw) override {
    const btScalar residual = kOwnPass ? ContactSolver::solveSingleIteration(
                                             iteration, bodies, numBodies, manifolds, numManifolds,
                                             constraints, numConstraints, info, draw)
                                       : rowByRow(iteration, info);
    trace.push_back(residual);
    for (int i = 0; i < m_tmpSolverBodyPool.size(); ++i)
      for (const btVector3* v : {&m_tmpSolverBodyPool[i].internalGetDeltaLinearVelocity(),
                                 &m_tmpSolverBodyPool[i].internalGetDeltaAngularVelocity()})
        trace.insert(trace.end(), {v->x(), v->y(), v->z()});
    for (const btConstraintArray* pool :
         {&m_tmpSolverContactConstraintPool, &m_tmpSolverContactFrictionConstraintPool,
          &m_tmpSolverContactRollingFrictionConstraintPool})
      for (int i = 0; i < pool->size(); ++i) trace.push_back((*pool)[i].m_appliedImpulse);
    return residual;
  }

  btScalar rowByRow(int iteration, const btContactSolverInfo& info) {
    // Bullet may run more iterations than this when a joint asks for them, but its pass solves
    // contact rows only up to this count.
    if (iteration >= info.m_numIterations) return 0;
    btScalar residual = 0;
    auto keep = [&](btScalar r) { residual = btMax(residual, r * r); };
    auto body = [&](int id) -> btSolverBody& { return m_tmpSolverBodyPool[id]; };
    btConstraintArray& contacts = m_tmpSolverContactConstraintPool;
    // Contacts go first because the friction rows below take their limits from the impulses these
    // leave.
    for (int i = 0; i < contacts.size(); ++i) {
      btSolverConstraint& c = contacts[i];
      keep(solveRowLowerLimit(body(c.m_solverBodyIdA), body(c.m_solverBodyIdB), c));
    }
    for (btConstraintArray* pool : {&m_tmpSolverContactFrictionConstraintPool,
                                    &m_tmpSolverContactRollingFrictionConstraintPool})
      for (int i = 0; i < pool->size(); ++i) {
        btSolverConstraint& f = (*pool)[i];
        const btScalar grip = contacts[f.m_frictionIndex].m_appliedImpulse;
        // Without a push from its contact, a friction row is skipped and keeps its impulse and
        // limits as they are.
        if (grip <= 0) continue;
        const bool rolling = pool == &m_tmpSolverContactRollingFrictionConstraintPool;
        // Rolling friction is also capped at the coefficient itself: with 0.05, a grip of 0.5
        // allows 0.025, while a grip of 4 allows 0.05, not 0.2.
        const btScalar most =
            rolling ? btMin(f.m_friction * grip, f.m_friction) : f.m_friction * grip;
        f.m_lowerLimit = -most;
        f.m_upperLimit = most;
        keep(solveRowGeneric(body(f.m_solverBodyIdA), body(f.m_solverBodyIdB), f));
      }
    return residual;
  }
};

// A stack of crates on the floor (rows that share both bodies, rows against
// the fixed floor), one skidding down a slope into another (friction at its
// limits), and a ball with rolling friction rolling across the floor.
template <bool kOwnPass>
std::vector<btScalar> passes() {
  EngineBullet<StepWorld, PassTrace<kOwnPass>> bullet;
  StepWorld& world = bullet.world;
  btBoxShape floorShape(btVector3(20, 0.5f, 2)), slopeShape(btVector3(3, 0.2f, 2)),
      crateShape(btVector3(0.3f, 0.3f, 0.3f));
  btSphereShape ballShape(0.25f);
  btRigidBody floor(0, nullptr, &floorShape);
  floor.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
  floor.setFriction(0.8f);
  btRigidBody slope(0, nullptr, &slopeShape);
  slope.setWorldTransform(
      btTransform(btQuaternion(btVector3(0, 0, 1), 0.35f), btVector3(6, 1.2f, 0)));
  slope.setFriction(0.3f);
  world.addRigidBody(&floor);
  world.addRigidBody(&slope);
  btVector3 crateInertia, ballInertia;
  crateShape.calculateLocalInertia(20, crateInertia);
  ballShape.calculateLocalInertia(5, ballInertia);
  // The world keeps raw pointers to the bodies, so each has its own allocation that stays put when
  // the vector grows.
  std::vector<std::unique_ptr<btRigidBody>> bodies;
  auto add = [&](btCollisionShape& shape, float mass, const btVector3& inertia, btVector3 at,
                 float angle) {
    auto b = std::make_unique<btRigidBody>(mass, nullptr, &shape, inertia);
    b->setWorldTransform(btTransform(btQuaternion(btVector3(0, 0, 1), angle), at));
    b->setActivationState(DISABLE_DEACTIVATION);
    b->setFlags(b->getFlags() & ~BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY);
    b->setLinearFactor(btVector3(1, 1, 0));
    b->setAngularFactor(btVector3(0, 0, 1));
    world.addRigidBody(b.get());
    bodies.push_back(std::move(b));
    return bodies.back().get();
  };
  // Centres at 0.35, 1.0 and 1.65 leave gaps of about 0.05 between crates 0.6 high, so the stack
  // settles by falling.
  for (int i = 0; i < 3; ++i)
    add(crateShape, 20, crateInertia, btVector3(-2, 0.35f + 0.65f * i, 0), 0.02f * i);
  // The combined friction is 0.2 * 0.3 = 0.06, far below the slope's tan(0.35), about 0.37, so the
  // crate slides down towards the one at x = 3.2.
  add(crateShape, 20, crateInertia, btVector3(7, 2.4f, 0), 0.35f)->setFriction(0.2f);
  add(crateShape, 20, crateInertia, btVector3(3.2f, 0.35f, 0), 0);
  btRigidBody* ball = add(ballShape, 5, ballInertia, btVector3(-5, 0.3f, 0), 0);
  ball->setRollingFriction(0.05f);
  ball->setLinearVelocity(btVector3(3, 0, 0));
  for (int step = 0; step < 150; ++step) world.stepSimulation(0.02f, 0, 0.02f);
  for (auto& b : bodies) world.removeRigidBody(b.get());
  world.removeRigidBody(&slope);
  world.removeRigidBody(&floor);
  // The trace is a member of a local, so without the move it would be copied.
  return std::move(bullet.solver.trace);
}

}  // namespace

// Both runs build the same scene with the same world and solver base; only the pass differs. Any
// difference feeds into later steps, so the first one is the one to look at.
TEST(SolverRows, APassLeavesEveryBodyAsItsRowsSolvedOneAtATimeBitForBit) {
  const std::vector<btScalar> want = passes<false>();
  const std::vector<btScalar> got = passes<true>();
  // Two empty traces would compare equal and prove nothing.
  ASSERT_FALSE(want.empty());
  ASSERT_EQ(got.size(), want.size());
  size_t first = 0;
  while (first < got.size() && std::memcmp(&got[first], &want[first], sizeof(btScalar)) == 0)
    ++first;
  EXPECT_EQ(first, got.size()) << "first difference at value " << first << ": "
                               << (first < got.size() ? got[first] : 0) << " against "
                               << (first < got.size() ? want[first] : 0);
}
