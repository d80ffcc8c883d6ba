// The engine's solver rows against Bullet's own scalar ones: the same impulse,
// clamped the same way, applied to the same bodies.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/physics/bullet_bridge.h"

using namespace eng;

namespace {

// w lanes full of junk: the rows must read x, y and z only.
btVector3 v(float x, float y, float z) {
  btVector3 r(x, y, z);
  r.m_floats[3] = 1e30f;
  return r;
}

struct Row {
  btSolverBody a, b;
  btSolverConstraint c;
};

Row makeRow(float rhs, float applied, float lower, float upper, btRigidBody* bodyA,
            btRigidBody* bodyB) {
  Row r{};
  auto body = [](btSolverBody& s, btRigidBody* owner, float k) {
    s.m_originalBody = owner;
    s.internalGetDeltaLinearVelocity() = v(0.3f * k, -1.2f, 0.05f * k);
    s.internalGetDeltaAngularVelocity() = v(0.1f, 0.4f * k, -0.7f);
    s.internalSetInvMass(v(1 / 18.0f, 1 / 18.0f, 0));
    s.m_linearFactor = v(1, 1, 0);
    s.m_angularFactor = v(0, 0, 1);
  };
  body(r.a, bodyA, 1);
  body(r.b, bodyB, -2);
  r.c.m_contactNormal1 = v(0.1f, 0.99f, 0);
  r.c.m_contactNormal2 = v(-0.1f, -0.99f, 0);
  r.c.m_relpos1CrossNormal = v(0, 0, 0.21f);
  r.c.m_relpos2CrossNormal = v(0, 0, -0.13f);
  r.c.m_angularComponentA = v(0, 0, 2.5f);
  r.c.m_angularComponentB = v(0, 0, -1.5f);
  r.c.m_jacDiagABInv = 7.5f;
  r.c.m_cfm = 0.01f;
  r.c.m_rhs = rhs;
  r.c.m_appliedImpulse = applied;
  r.c.m_lowerLimit = lower;
  r.c.m_upperLimit = upper;
  return r;
}

void expectSame(const btVector3& a, const btVector3& b) {
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(a[i], b[i], 1e-5f * (1 + std::fabs(b[i]))) << "lane " << i;
}

}  // namespace

TEST(SolverRows, MatchBulletsScalarRowsInsideAndAtTheirLimits) {
  btSequentialImpulseConstraintSolver bullet;
  btRigidBody ownerA(btRigidBody::btRigidBodyConstructionInfo(1, nullptr, nullptr));
  btRigidBody ownerB(btRigidBody::btRigidBodyConstructionInfo(1, nullptr, nullptr));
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
    for (bool lowerOnly : {false, true}) {
      Row mine = makeRow(k.rhs, k.applied, k.lower, k.upper, &ownerA, b);
      Row ref = mine;
      btScalar got = lowerOnly ? solveRowLowerLimit(mine.a, mine.b, mine.c)
                               : solveRowGeneric(mine.a, mine.b, mine.c);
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
  floor.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -1, 0)));
  btVector3 inertia;
  crateShape.calculateLocalInertia(18, inertia);
  btRigidBody crate(18, nullptr, &crateShape, inertia);
  crate.setWorldTransform(
      btTransform(btQuaternion(btVector3(0, 0, 1), 0.05f), btVector3(0, 0.3f, 0)));
  crate.setFriction(0.55f);
  crate.setRollingFriction(0.01f);
  crate.setLinearVelocity(btVector3(4, 0, 0.5f));
  crate.setActivationState(DISABLE_DEACTIVATION);
  world.addRigidBody(&floor);
  world.addRigidBody(&crate);
  for (int i = 0; i < 60; ++i) world.stepSimulation(0.02f, 0, 0.02f);
  velocity = crate.getLinearVelocity();
  btTransform t = crate.getWorldTransform();
  world.removeRigidBody(&crate);
  world.removeRigidBody(&floor);
  return t;
}

}  // namespace

TEST(SolverRows, ASlidingCrateEndsWhereBulletsOwnSolverLeavesIt) {
  btSequentialImpulseConstraintSolver bullet;
  ContactSolver mine;
  btVector3 vb, vm;
  btTransform tb = slide(bullet, vb), tm = slide(mine, vm);
  EXPECT_LT(vb.length(), 4.0f);  // friction slowed it
  EXPECT_LT((tm.getOrigin() - tb.getOrigin()).length(), 2e-3f);
  EXPECT_LT((vm - vb).length(), 2e-3f);
  EXPECT_GT(std::fabs(tm.getBasis().getColumn(1).dot(tb.getBasis().getColumn(1))), 0.9999f);
}
