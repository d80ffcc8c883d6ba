// The engine's dispatcher against Bullet's own, bit for bit: its walk over the
// broadphase's pairs must meet the same pairs in the same order, skip the same
// ones and leave every manifold, point and body as Bullet's does.
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine_bullet.h"
#include "platform/physics/bullet_bridge.h"

using namespace eng;

namespace {

// Crates get user index 10 plus their place in the list, so 11 is crates[1], the one that starts
// at x 3.2 and follows the first towards the wall.
constexpr int kSkipped = 11;  // the crate the near callback below leaves out

// A near callback of a game's own: one crate never collides.
void skipOneCrate(btBroadphasePair& pair, btCollisionDispatcher& d, const btDispatcherInfo& info) {
  auto* a = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
  auto* b = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
  // Returning before the default callback leaves the pair with no contact points at all, whatever
  // the other object is. The floor counts too, so in this case the crate falls through it.
  if (a->getUserIndex() == kSkipped || b->getUserIndex() == kSkipped) return;
  btCollisionDispatcher::defaultNearCallback(pair, d, info);
}

struct Case {
  const char* what;
  btNearCallback near;  // null: Bullet's default
  bool sortedPairs;     // the pairs met in a set order
  bool continuous;      // one time-of-impact query between steps
};

// Every value a run leaves after each step, as bits.
using Trace = std::vector<uint32_t>;

// Two runs of one Case are compared by trace alone. The flags show that the scene got as far as
// the pairs worth testing, since two runs that never reached them would agree and prove little.
struct Outcome {
  Trace trace;
  // What the scene is there to reach: a sleeping stack, whose pair neither
  // side wakes, and the crate the wall lets through.
  bool stackSlept = false;
  bool throughWall = false;
};

// Bits are compared instead of values, so 0 and -0 count as different and a NaN matches an
// identical NaN. The copy takes four bytes, which relies on btScalar being a float.
void put(Trace& t, btScalar v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  t.push_back(bits);
}
// Stops at three components: a btVector3 stores a fourth that is no part of the vector's value and
// could differ without meaning anything.
void put(Trace& t, const btVector3& v) {
  for (int a = 0; a < 3; ++a) put(t, v[a]);
}
// Without this overload an int would turn into a btScalar, and large ones would lose their low
// digits. A negative index keeps its own pattern: -1 becomes 0xFFFFFFFF.
void put(Trace& t, int v) { t.push_back(static_cast<uint32_t>(v)); }

// Follows the dispatcher's own list, so the same manifolds held in another order also show up as a
// difference. The counts go in ahead of the contents, which makes a missing manifold or point
// visible where it first happens.
void putManifolds(Trace& t, btDispatcher& d) {
  put(t, d.getNumManifolds());
  for (int m = 0; m < d.getNumManifolds(); ++m) {
    const btPersistentManifold* mf = d.getManifoldByIndexInternal(m);
    // Bodies are named by user index because their addresses differ from one run to the next. That
    // is why every object in the scene is given an index of its own.
    put(t, mf->getBody0()->getUserIndex());
    put(t, mf->getBody1()->getUserIndex());
    put(t, mf->getNumContacts());
    for (int i = 0; i < mf->getNumContacts(); ++i) {
      const btManifoldPoint& p = mf->getContactPoint(i);
      put(t, p.m_localPointA);
      put(t, p.m_localPointB);
      put(t, p.m_positionWorldOnA);
      put(t, p.m_positionWorldOnB);
      put(t, p.m_normalWorldOnB);
      put(t, p.m_distance1);
      put(t, p.m_combinedFriction);
      put(t, p.m_combinedRestitution);
      put(t, p.m_partId0);
      put(t, p.m_partId1);
      put(t, p.m_index0);
      put(t, p.m_index1);
      put(t, p.m_appliedImpulse);
      put(t, p.m_appliedImpulseLateral1);
      put(t, p.m_appliedImpulseLateral2);
      put(t, p.m_lifeTime);
    }
  }
}

// Crates dropped on a floor beside a wall: one is let through the wall (the
// wall ignores it), two are joined and never collide with each other, a
// stack far off falls asleep, a compound body tumbles onto the crates and a
// kinematic pusher sweeps through.
template <class Dispatcher>
Outcome run(const Case& k) {
  // World, solver and broadphase are the same types in both runs, so a difference in the trace
  // comes from the dispatcher.
  EngineBullet<StepWorld, ContactSolver, Dispatcher> bullet;
  StepWorld& world = bullet.world;
  Dispatcher& dispatcher = bullet.dispatcher;
  if (k.near) dispatcher.setNearCallback(k.near);
  world.getDispatchInfo().m_deterministicOverlappingPairs = k.sortedPairs;

  // These are half extents: the floor is 1 thick and centred at y -0.5, which puts its top at y 0.
  btBoxShape floorShape(btVector3(20, 0.5f, 2)), wallShape(btVector3(0.2f, 2, 2)),
      crateShape(btVector3(0.3f, 0.3f, 0.3f)), partShape(btVector3(0.4f, 0.15f, 0.3f));
  btRigidBody floor(0, nullptr, &floorShape);
  floor.setUserIndex(0);
  floor.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
  world.addRigidBody(&floor);
  btCollisionObject wall;
  wall.setUserIndex(1);
  wall.setCollisionShape(&wallShape);
  wall.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(4.5f, 2, 0)));
  // The same group and mask Bullet gives a static rigid body: it meets everything except other
  // statics, so wall and floor make no pair.
  world.addCollisionObject(&wall, btBroadphaseProxy::StaticFilter,
                           btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);

  btVector3 inertia;
  crateShape.calculateLocalInertia(20, inertia);
  // The order matters, as later lines pick crates by place: 0 goes through the wall, 2 and 3 are
  // joined, and 4 and 5 are the stack at x -10.
  const btVector3 starts[] = {{3.9f, 0.4f, 0}, {3.2f, 1.2f, 0}, {-1, 0.5f, 0}, {-0.3f, 0.5f, 0},
                              {-10, 0.3f, 0},  {-10, 0.95f, 0}, {0.5f, 2, 0}};
  std::vector<std::unique_ptr<btRigidBody>> crates;
  for (const btVector3& at : starts) {
    const int i = static_cast<int>(crates.size());
    auto c = std::make_unique<btRigidBody>(20, nullptr, &crateShape, inertia);
    c->setUserIndex(10 + i);
    c->setWorldTransform(btTransform(btQuaternion(btVector3(0, 0, 1), 0.05f * i), at));
    // Together the two factors keep a crate in the x-y plane, turning about z alone.
    c->setLinearFactor(btVector3(1, 1, 0));
    c->setAngularFactor(btVector3(0, 0, 1));
    world.addRigidBody(c.get());
    crates.push_back(std::move(c));
  }
  crates[0]->setLinearVelocity(btVector3(4, 0, 0));
  crates[1]->setLinearVelocity(btVector3(2, 0, 0));
  // The wall alone records this, not the crate, so a dispatcher has to ask both sides of a pair
  // whether they collide.
  wall.setIgnoreCollisionCheck(crates[0].get(), true);
  // The centres start 0.7 apart, at -1 and -0.3, and each pivot reaches 0.35 towards the other
  // crate, so the joint starts out nearly closed.
  btPoint2PointConstraint link(*crates[2], *crates[3], btVector3(0.35f, 0, 0),
                               btVector3(-0.35f, 0, 0));
  // The true turns off collisions between the two joined crates.
  world.addConstraint(&link, true);

  btCompoundShape compoundShape;
  compoundShape.addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(-0.3f, 0, 0)),
                              &partShape);
  compoundShape.addChildShape(
      btTransform(btQuaternion(btVector3(0, 0, 1), 0.6f), btVector3(0.3f, 0.2f, 0)), &partShape);
  btVector3 compoundInertia;
  compoundShape.calculateLocalInertia(30, compoundInertia);
  btRigidBody compound(30, nullptr, &compoundShape, compoundInertia);
  compound.setUserIndex(20);
  compound.setWorldTransform(
      btTransform(btQuaternion(btVector3(0, 0, 1), 0.3f), btVector3(-0.6f, 2.5f, 0)));
  compound.setLinearFactor(btVector3(1, 1, 0));
  compound.setAngularFactor(btVector3(0, 0, 1));
  world.addRigidBody(&compound);

  btRigidBody pusher(0, nullptr, &crateShape);
  pusher.setUserIndex(30);
  pusher.setCollisionFlags(pusher.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
  // A pair with neither side active is skipped, so the pusher must not fall asleep if it is to
  // touch crates that have.
  pusher.setActivationState(DISABLE_DEACTIVATION);
  world.addRigidBody(&pusher);

  std::vector<btRigidBody*> bodies{&compound};
  for (auto& c : crates) bodies.push_back(c.get());

  Outcome out;
  Trace& trace = out.trace;
  for (int step = 0; step < 400; ++step) {
    // Moves 0.02 per step of 0.02 s, from x -6 to 1.98 at the last step. It heads away from the
    // stack at x -10, which is left to sleep.
    pusher.setWorldTransform(
        btTransform(btQuaternion::getIdentity(), btVector3(-6 + 0.02f * step, 0.3f, 0)));
    // Zero substeps asks Bullet for one step of the whole 0.02 s, with no time carried over to the
    // next call.
    world.stepSimulation(0.02f, 0, 0.02f);
    if (k.continuous && step == 150) {
      // Works on a copy, so the world's own dispatch settings stay as they were for the next step.
      btDispatcherInfo info = world.getDispatchInfo();
      info.m_dispatchFunc = btDispatcherInfo::DISPATCH_CONTINUOUS;
      // A hit is a fraction of the motion, at most 1, so starting at 2 lets whatever is found
      // lower it. The query writes its result back here, and the trace takes it.
      info.m_timeOfImpact = 2;
      dispatcher.dispatchAllCollisionPairs(world.getPairCache(), info, &dispatcher);
      put(trace, info.m_timeOfImpact);
    }
    putManifolds(trace, dispatcher);
    for (btRigidBody* b : bodies) {
      const btTransform& t = b->getWorldTransform();
      for (int r = 0; r < 3; ++r) put(trace, t.getBasis()[r]);
      put(trace, t.getOrigin());
      put(trace, b->getLinearVelocity());
      put(trace, b->getAngularVelocity());
      put(trace, b->getActivationState());
    }
    // Both must be asleep after the same step. Once seen, it stays true even if they wake later.
    out.stackSlept = out.stackSlept || (crates[4]->getActivationState() == ISLAND_SLEEPING &&
                                        crates[5]->getActivationState() == ISLAND_SLEEPING);
  }
  // The wall's far face is at 4.5 + 0.2 = 4.7, and an upright crate reaches 0.3 from its centre,
  // so beyond 5 it is wholly past.
  out.throughWall = crates[0]->getWorldTransform().getOrigin().x() > 5;
  // The world holds plain pointers and is declared first, so it outlives the bodies and shapes
  // here. Everything is taken out before they go, the joint ahead of the crates it links.
  world.removeConstraint(&link);
  world.removeRigidBody(&pusher);
  world.removeRigidBody(&compound);
  for (auto& c : crates) world.removeRigidBody(c.get());
  world.removeCollisionObject(&wall);
  world.removeRigidBody(&floor);
  return out;
}

}  // namespace

TEST(PairDispatch, MeetsEveryPairAsBulletsOwnDispatcher) {
  // Each case after the first changes one setting from it.
  const Case cases[] = {
      {"Bullet's near callback", nullptr, false, false},
      {"a near callback of the game's own", skipOneCrate, false, false},
      {"pairs met in a set order", nullptr, true, false},
      {"a time-of-impact query between steps", nullptr, false, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const Outcome bulletRun = run<btCollisionDispatcher>(k);
    // Checked on Bullet's run alone: both flags come from values that are in the trace, so an
    // equal trace carries them over.
    EXPECT_TRUE(bulletRun.stackSlept);
    EXPECT_TRUE(bulletRun.throughWall);
    const Trace& want = bulletRun.trace;
    const Trace got = run<ManifoldDispatcher>(k).trace;
    ASSERT_EQ(got.size(), want.size());
    size_t first = 0;
    while (first < got.size() && got[first] == want[first]) ++first;
    EXPECT_EQ(first, got.size()) << "first difference at value " << first;
  }
}

namespace {

// A Bullet object of a shape, with a contact processing threshold of its own.
struct Thing {
  // The object keeps a plain pointer to the shape. The shape lives on the heap, so that pointer
  // holds when the vector grows and moves its things.
  std::unique_ptr<btCollisionShape> shape;
  btCollisionObject object;
  Thing(std::unique_ptr<btCollisionShape> s, btScalar processing) : shape(std::move(s)) {
    object.setCollisionShape(shape.get());
    object.setContactProcessingThreshold(processing);
  }
};

std::unique_ptr<btCollisionShape> box(btVector3 half, btScalar margin, btVector3 scale) {
  auto b = std::make_unique<btBoxShape>(half);
  b->setMargin(margin);
  b->setLocalScaling(scale);
  return b;
}

// Every new manifold between each two of the things: what it starts from.
Trace newManifolds(btCollisionDispatcher& d, std::vector<Thing>& things) {
  Trace t;
  std::vector<btPersistentManifold*> made;
  // Takes both orders of each pair and each thing with itself: six things make 36 manifolds. With
  // a pool of 5, the other 31 come from the heap.
  for (size_t i = 0; i < things.size(); ++i)
    for (size_t j = 0; j < things.size(); ++j) {
      btPersistentManifold* m = d.getNewManifold(&things[i].object, &things[j].object);
      put(t, m->getBody0() == &things[i].object && m->getBody1() == &things[j].object ? 1 : 0);
      put(t, m->getContactBreakingThreshold());
      // Bullet takes the smaller of the two objects' thresholds: 1e18 against 0.02 gives 0.02.
      put(t, m->getContactProcessingThreshold());
      put(t, m->getNumContacts());
      put(t, m->m_index1a);
      put(t, m->m_companionIdA);
      put(t, m->m_companionIdB);
      put(t, m->getObjectType());
      put(t, d.getNumManifolds());
      made.push_back(m);
    }
  // Released out of order: the last one moves into each freed place.
  for (size_t k = 0; k < made.size(); k += 2) d.releaseManifold(made[k]);
  // With 18 of the 36 left, each must hold the index of the place it now has, because release uses
  // that index to find it.
  for (int k = 0; k < d.getNumManifolds(); ++k) put(t, d.getManifoldByIndexInternal(k)->m_index1a);
  for (size_t k = 1; k < made.size(); k += 2) d.releaseManifold(made[k]);
  put(t, d.getNumManifolds());
  return t;
}

}  // namespace

TEST(PairDispatch, StartsEveryManifoldAsBulletsOwnDispatcher) {
  std::vector<Thing> things;
  things.emplace_back(box(btVector3(0.3f, 0.3f, 0.3f), 0.04f, btVector3(1, 1, 1)), 1e18f);
  things.emplace_back(box(btVector3(1.7f, 0.05f, 0.9f), 0.01f, btVector3(1, 1, 1)), 0.02f);
  // The scaling makes the half extents 0.5, 0.3 and 0.375, so a breaking threshold taken from the
  // unscaled size would differ.
  things.emplace_back(box(btVector3(0.25f, 0.6f, 0.125f), 0, btVector3(2, 0.5f, 3)), 0.5f);
  things.emplace_back(box(btVector3(40, 0.5f, 3), 0.2f, btVector3(1, 1, 1)), 1e18f);
  things.emplace_back(std::make_unique<btSphereShape>(0.35f), 1e18f);
  auto compound = std::make_unique<btCompoundShape>();
  // Static because the compound keeps a plain pointer to its child, and things, declared earlier,
  // is destroyed after a local made here would be.
  static btBoxShape part(btVector3(0.5f, 0.2f, 0.4f));
  compound->addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0.7f, 0.1f, 0)),
                          &part);
  things.emplace_back(std::move(compound), 0.3f);

  struct Setup {
    const char* what;
    int poolSize;  // manifolds before Bullet takes the heap
    int flags;
  };
  const Setup setups[] = {
      {"the engine's pools", collisionPools().m_defaultMaxPersistentManifoldPoolSize,
       btCollisionDispatcher::CD_USE_RELATIVE_CONTACT_BREAKING_THRESHOLD},
      {"a pool that runs out", 5,
       btCollisionDispatcher::CD_USE_RELATIVE_CONTACT_BREAKING_THRESHOLD},
      {"one breaking threshold for all", collisionPools().m_defaultMaxPersistentManifoldPoolSize,
       0},
  };
  for (const Setup& s : setups) {
    SCOPED_TRACE(s.what);
    btDefaultCollisionConstructionInfo pools = collisionPools();
    pools.m_defaultMaxPersistentManifoldPoolSize = s.poolSize;
    // A configuration each: they hold the manifold pools.
    btDefaultCollisionConfiguration bulletsConfig(pools), enginesConfig(pools);
    btCollisionDispatcher bullets(&bulletsConfig);
    ManifoldDispatcher engines(&enginesConfig);
    // With the relative flag the breaking threshold comes from the two shapes' sizes; without it,
    // one global value serves every pair.
    bullets.setDispatcherFlags(s.flags);
    engines.setDispatcherFlags(s.flags);
    const Trace want = newManifolds(bullets, things);
    const Trace got = newManifolds(engines, things);
    ASSERT_EQ(got.size(), want.size());
    size_t first = 0;
    while (first < got.size() && got[first] == want[first]) ++first;
    EXPECT_EQ(first, got.size()) << "first difference at value " << first;
  }
}
