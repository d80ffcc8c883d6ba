// The engine's contact set-up against Bullet's own, bit for bit: the rows it
// builds must give every pose, velocity and cached impulse Bullet's would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "engine_bullet.h"
#include "platform/physics/bullet_bridge.h"

using namespace eng;

namespace {

// The engine's solver with Bullet's own set-up (same row update).
struct StockSetup : ContactSolver {
  void convertContacts(btPersistentManifold** manifolds, int numManifolds,
                       const btContactSolverInfo& info) override {
    btSequentialImpulseConstraintSolver::convertContacts(manifolds, numManifolds, info);
  }
  void convertBodies(btCollisionObject** bodies, int numBodies,
                     const btContactSolverInfo& info) override {
    btSequentialImpulseConstraintSolver::convertBodies(bodies, numBodies, info);
  }
};

// The engine's solver with Bullet's own split-impulse passes.
struct StockSplit : ContactSolver {
  void solveGroupCacheFriendlySplitImpulseIterations(
      btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds, int numManifolds,
      btTypedConstraint** constraints, int numConstraints, const btContactSolverInfo& info,
      btIDebugDraw* debugDrawer) override {
    btSequentialImpulseConstraintSolver::solveGroupCacheFriendlySplitImpulseIterations(
        bodies, numBodies, manifolds, numManifolds, constraints, numConstraints, info, debugDrawer);
  }
};

// Every float of the rows a set-up builds (their x, y and z), where they point,
// and the warm start it gives the bodies, step after step.
template <class Solver>
struct Recorded : Solver {
  std::vector<btScalar> rows;
  btScalar solveGroupCacheFriendlySetup(btCollisionObject** bodies, int numBodies,
                                        btPersistentManifold** manifolds, int numManifolds,
                                        btTypedConstraint** constraints, int numConstraints,
                                        const btContactSolverInfo& info,
                                        btIDebugDraw* draw) override {
    const btScalar r = Solver::solveGroupCacheFriendlySetup(
        bodies, numBodies, manifolds, numManifolds, constraints, numConstraints, info, draw);
    auto put = [&](const btVector3& v) {
      for (int a = 0; a < 3; ++a) rows.push_back(v[a]);
    };
    for (const btConstraintArray* pool :
         {&this->m_tmpSolverContactConstraintPool, &this->m_tmpSolverContactFrictionConstraintPool})
      for (int i = 0; i < pool->size(); ++i) {
        const btSolverConstraint& c = (*pool)[i];
        for (const btVector3* v :
             {&c.m_relpos1CrossNormal, &c.m_contactNormal1, &c.m_relpos2CrossNormal,
              &c.m_contactNormal2, &c.m_angularComponentA, &c.m_angularComponentB})
          put(*v);
        rows.insert(rows.end(),
                    {c.m_appliedPushImpulse, c.m_appliedImpulse, c.m_friction, c.m_jacDiagABInv,
                     c.m_rhs, c.m_cfm, c.m_lowerLimit, c.m_upperLimit, c.m_rhsPenetration});
        rows.insert(rows.end(), {btScalar(c.m_frictionIndex), btScalar(c.m_solverBodyIdA),
                                 btScalar(c.m_solverBodyIdB)});
      }
    for (int i = 0; i < this->m_tmpSolverBodyPool.size(); ++i) {
      btSolverBody& b = this->m_tmpSolverBodyPool[i];
      put(b.internalGetDeltaLinearVelocity());
      put(b.internalGetDeltaAngularVelocity());
    }
    return r;
  }
};

struct Case {
  const char* what;
  bool bulletOnly;  // some crates ask for what only Bullet's set-up handles
};

using Trace = std::vector<btScalar>;

void put(Trace& t, const btVector3& v) {
  for (int a = 0; a < 3; ++a) t.push_back(v[a]);
}

// Crates of differing friction and bounce stacked on a slope and a floor, one
// sunk into the floor (split impulse), one free in all six axes, a kinematic
// pusher sweeping through, a block met by the ball, after a drop straight down (no sliding: the
// friction direction is made up), and a second ball skidding across the slope.
template <class Solver>
Trace run(const Case& k, Trace* rows = nullptr) {
  EngineBullet<StepWorld, Solver> bullet;
  StepWorld& world = bullet.world;
  btCollisionDispatcher& dispatcher = bullet.dispatcher;

  btBoxShape floorShape(btVector3(20, 0.5f, 2)), slopeShape(btVector3(3, 0.2f, 2)),
      crateShape(btVector3(0.3f, 0.3f, 0.3f));
  btSphereShape ballShape(0.25f);
  btRigidBody floor(0, nullptr, &floorShape);
  floor.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
  floor.setFriction(0.8f);
  world.addRigidBody(&floor);
  btRigidBody slope(0, nullptr, &slopeShape);
  slope.setWorldTransform(
      btTransform(btQuaternion(btVector3(0, 0, 1), 0.35f), btVector3(6, 1.2f, 0)));
  slope.setFriction(0.5f);
  slope.setRestitution(0.3f);
  world.addRigidBody(&slope);

  btRigidBody pusher(0, nullptr, &crateShape);
  pusher.setCollisionFlags(pusher.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
  pusher.setActivationState(DISABLE_DEACTIVATION);
  world.addRigidBody(&pusher);

  btVector3 crateInertia, ballInertia;
  crateShape.calculateLocalInertia(20, crateInertia);
  ballShape.calculateLocalInertia(5, ballInertia);
  std::vector<std::unique_ptr<btRigidBody>> bodies;
  auto add = [&](btCollisionShape& shape, float mass, const btVector3& inertia, btVector3 at,
                 float angle, bool planar) {
    auto b = std::make_unique<btRigidBody>(mass, nullptr, &shape, inertia);
    b->setWorldTransform(btTransform(btQuaternion(btVector3(0, 0, 1), angle), at));
    b->setActivationState(DISABLE_DEACTIVATION);
    if (planar) {
      // As the engine's bodies: no gyroscopic term.
      b->setFlags(b->getFlags() & ~BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY);
      b->setLinearFactor(btVector3(1, 1, 0));
      b->setAngularFactor(btVector3(0, 0, 1));
    }
    world.addRigidBody(b.get());
    bodies.push_back(std::move(b));
    return bodies.back().get();
  };
  // A stack on the floor, dropped straight down.
  for (int i = 0; i < 3; ++i)
    add(crateShape, 20, crateInertia, btVector3(-2, 0.35f + 0.65f * i, 0), 0, true);
  // Crates on the slope, sliding or held by their friction.
  for (int i = 0; i < 3; ++i) {
    btRigidBody* c = add(crateShape, 20, crateInertia,
                         btVector3(4.5f + 1.2f * i, 2.1f + 0.45f * i, 0), 0.35f, true);
    c->setFriction(i == 0 ? 0.1f : 0.9f);
    c->setRestitution(i == 2 ? 0.6f : 0);
  }
  // Sunk into the floor: Bullet splits its push-out from its velocity.
  add(crateShape, 20, crateInertia, btVector3(1, 0.15f, 0), 0, true)->setDamping(0.05f, 0.3f);
  // Free in all axes, spun, bouncing.
  btRigidBody* ball = add(ballShape, 5, ballInertia, btVector3(-4.2f, 2.5f, 0.3f), 0, false);
  ball->setRestitution(0.8f);
  ball->setAngularVelocity(btVector3(1, 2, 3));
  ball->setLinearVelocity(btVector3(0.5f, 0, -0.2f));
  // Thrown across the slope: it skids with a friction direction in all three
  // axes, so every sum of a friction row has three terms.
  btRigidBody* skid = add(ballShape, 5, ballInertia, btVector3(5.5f, 2.2f, -1.5f), 0, false);
  skid->setLinearVelocity(btVector3(-1, 0, 4));
  skid->setAngularVelocity(btVector3(0, -6, 0));
  // Joins after the crates: pairs with it name the crate first.
  btBoxShape blockShape(btVector3(0.6f, 0.2f, 0.6f));
  btRigidBody block(0, nullptr, &blockShape);
  block.setWorldTransform(
      btTransform(btQuaternion(btVector3(0, 0, 1), -0.2f), btVector3(-4.2f, 0.8f, 0.3f)));
  world.addRigidBody(&block);
  if (k.bulletOnly) {
    bodies[1]->setRollingFriction(0.05f);
    bodies[4]->setAnisotropicFriction(btVector3(1, 0.5f, 1));
    ball->setSpinningFriction(0.02f);
  }

  Trace trace;
  for (int step = 0; step < 300; ++step) {
    pusher.setWorldTransform(
        btTransform(btQuaternion::getIdentity(), btVector3(-6 + 0.03f * step, 0.3f, 0)));
    world.stepSimulation(0.02f, 0, 0.02f);
    for (auto& b : bodies) {
      const btTransform& t = b->getWorldTransform();
      for (int r = 0; r < 3; ++r) put(trace, t.getBasis()[r]);
      put(trace, t.getOrigin());
      put(trace, b->getLinearVelocity());
      put(trace, b->getAngularVelocity());
    }
    // What the contacts carry to the next step and to the game.
    for (int m = 0; m < dispatcher.getNumManifolds(); ++m) {
      const btPersistentManifold* pm = dispatcher.getManifoldByIndexInternal(m);
      for (int j = 0; j < pm->getNumContacts(); ++j) {
        const btManifoldPoint& cp = pm->getContactPoint(j);
        trace.push_back(cp.m_appliedImpulse);
        trace.push_back(cp.m_appliedImpulseLateral1);
        put(trace, cp.m_lateralFrictionDir1);
        put(trace, cp.m_lateralFrictionDir2);
      }
    }
  }
  if constexpr (requires { bullet.solver.rows; })
    if (rows) *rows = bullet.solver.rows;
  for (auto& b : bodies) world.removeRigidBody(b.get());
  world.removeRigidBody(&block);
  world.removeRigidBody(&pusher);
  world.removeRigidBody(&slope);
  world.removeRigidBody(&floor);
  return trace;
}

}  // namespace

void expectSameBits(const Trace& got, const Trace& want) {
  const size_t n = std::min(got.size(), want.size());
  size_t first = 0;
  while (first < n && std::memcmp(&got[first], &want[first], sizeof(btScalar)) == 0) ++first;
  EXPECT_EQ(first, got.size()) << "first difference at value " << first << " of " << want.size()
                               << ": " << (first < n ? got[first] : 0) << " against "
                               << (first < n ? want[first] : 0);
}

TEST(ContactSetup, BuildsExactlyBulletsOwnRows) {
  for (const Case& k :
       {Case{"plain contacts", false}, Case{"some contacts left to Bullet's set-up", true}}) {
    SCOPED_TRACE(k.what);
    expectSameBits(run<ContactSolver>(k), run<StockSetup>(k));
  }
}

// Rows the solver clamps (a skid's friction) carry nothing of their own into
// the poses, so the rows themselves are compared.
TEST(ContactSetup, BuildsBulletsRowsBitForBit) {
  for (const Case& k :
       {Case{"plain contacts", false}, Case{"some contacts left to Bullet's set-up", true}}) {
    SCOPED_TRACE(k.what);
    Trace want, got;
    run<Recorded<StockSetup>>(k, &want);
    run<Recorded<ContactSolver>>(k, &got);
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(got.size(), want.size());
    expectSameBits(got, want);
  }
}

// The same scene pushes its sunk crate out of the floor.
TEST(ContactSetup, SplitImpulsePassesPushOutExactlyAsBulletsOwn) {
  for (const Case& k :
       {Case{"plain contacts", false}, Case{"some contacts left to Bullet's set-up", true}}) {
    SCOPED_TRACE(k.what);
    expectSameBits(run<ContactSolver>(k), run<StockSplit>(k));
  }
}
