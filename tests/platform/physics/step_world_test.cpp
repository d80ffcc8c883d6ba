// The engine's step world and broadphase against Bullet's own, bit for bit:
// the work they leave out must never show in a pose, a velocity, a bound or a
// pair.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "engine_bullet.h"
#include "platform/physics/bullet_bridge.h"

using namespace eng;

namespace {

struct Case {
  const char* what;
  bool swept;         // one crate asks for Bullet's swept-sphere motion clamp
  bool sensor;        // the crates fall through a box that answers no contact
  bool sleepy;        // the crates may fall asleep once they rest
  bool pusherLeaves;  // the pusher leaves the world early: a crate takes its place in it
};

// What a run leaves after each step: every crate's pose and velocities.
using Trace = std::vector<btScalar>;

// Crates with damping dropped on a floor and a ledge. The ledge joins the world
// after the crates start falling (its bounds are bare until a refresh) and is
// moved later on, as the engine moves a static collider; a kinematic pusher
// slides through. Apart, the crates are islands of their own; they merge and
// part as they land on each other.
template <class World>
Trace run(const Case& k) {
  EngineBullet<World> bullet;
  World& world = bullet.world;

  btBoxShape floorShape(btVector3(20, 0.5f, 2)), ledgeShape(btVector3(1, 0.1f, 1)),
      crateShape(btVector3(0.3f, 0.3f, 0.3f));
  btRigidBody floor(0, nullptr, &floorShape);
  floor.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
  world.addRigidBody(&floor);
  btRigidBody ledge(0, nullptr, &ledgeShape);
  ledge.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(3, 0.6f, 0)));

  btRigidBody pusher(0, nullptr, &crateShape);
  pusher.setCollisionFlags(pusher.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
  pusher.setActivationState(DISABLE_DEACTIVATION);
  pusher.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(-4, 0.3f, 0)));
  world.addRigidBody(&pusher);

  btVector3 inertia;
  crateShape.calculateLocalInertia(20, inertia);
  std::vector<std::unique_ptr<btRigidBody>> crates;
  for (int i = 0; i < 6; ++i) {
    auto c = std::make_unique<btRigidBody>(20, nullptr, &crateShape, inertia);
    c->setWorldTransform(btTransform(btQuaternion(btVector3(0, 0, 1), 0.1f * i),
                                     btVector3(-2.5f + 1.1f * i, 1.5f + 0.4f * i, 0)));
    c->setDamping(i % 3 == 0 ? 0 : 0.05f, i % 2 ? 0.4f : 0.3f);
    c->setLinearFactor(btVector3(1, 1, 0));
    c->setAngularFactor(btVector3(0, 0, 1));
    c->setLinearVelocity(btVector3(0.5f * (i % 3) - 0.5f, 0, 0));
    if (!k.sleepy) c->setActivationState(DISABLE_DEACTIVATION);
    if (k.swept && i == 2) {
      c->setCcdMotionThreshold(0.01f);
      c->setCcdSweptSphereRadius(0.2f);
    }
    world.addRigidBody(c.get());
    crates.push_back(std::move(c));
  }

  btBoxShape sensorShape(btVector3(1.5f, 0.2f, 1));
  btRigidBody sensor(0, nullptr, &sensorShape);
  sensor.setCollisionFlags(sensor.getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
  sensor.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(-1, 1.2f, 0)));
  if (k.sensor) world.addRigidBody(&sensor);

  Trace trace;
  // Sleepy crates stay long enough to rest past the deactivation time.
  const int steps = k.sleepy ? 400 : 150;
  for (int step = 0; step < steps; ++step) {
    if (step == 12) world.addRigidBody(&ledge);
    // Moved as the engine moves one, then with the bounds left to the step.
    if (step == 70) {
      ledge.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(2.5f, 0.4f, 0)));
      world.updateSingleAabb(&ledge);
    }
    if (step == 100)
      ledge.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(1.5f, 0.3f, 0)));
    // Taken out and put back unmoved: a fresh proxy with bare bounds again.
    if (step == 120) {
      world.removeRigidBody(&ledge);
      world.addRigidBody(&ledge);
    }
    if (k.pusherLeaves && step == 3) world.removeRigidBody(&pusher);
    pusher.setWorldTransform(
        btTransform(btQuaternion::getIdentity(), btVector3(-4 + 0.04f * step, 0.3f, 0)));
    world.stepSimulation(0.02f, 0, 0.02f);
    for (auto& c : crates) {
      const btTransform& t = c->getWorldTransform();
      for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col) trace.push_back(t.getBasis()[r][col]);
      for (int a = 0; a < 3; ++a) trace.push_back(t.getOrigin()[a]);
      for (int a = 0; a < 3; ++a) trace.push_back(c->getLinearVelocity()[a]);
      for (int a = 0; a < 3; ++a) trace.push_back(c->getAngularVelocity()[a]);
    }
  }
  for (auto& c : crates) world.removeRigidBody(c.get());
  world.removeRigidBody(&ledge);
  if (k.sensor) world.removeRigidBody(&sensor);
  if (!k.pusherLeaves) world.removeRigidBody(&pusher);
  world.removeRigidBody(&floor);
  return trace;
}

}  // namespace

TEST(StepWorld, StepsExactlyAsBulletsOwnWorld) {
  for (const Case& k : {Case{"no swept motion", false, false, false, false},
                        Case{"a crate with swept motion", true, false, false, false},
                        Case{"through a sensor", false, true, false, false},
                        Case{"crates that fall asleep", false, false, true, false},
                        Case{"the pusher leaving as the crates fall", false, false, false, true}}) {
    SCOPED_TRACE(k.what);
    const Trace want = run<btDiscreteDynamicsWorld>(k);
    const Trace got = run<StepWorld>(k);
    ASSERT_EQ(got.size(), want.size());
    size_t first = 0;
    while (first < got.size() && std::memcmp(&got[first], &want[first], sizeof(btScalar)) == 0)
      ++first;
    EXPECT_EQ(first, got.size()) << "first difference at value " << first << " (step "
                                 << first / (6 * 18) << "): " << got[first] << " against "
                                 << want[first];
  }
}

namespace {

struct FreeBody {
  const char* what;
  btQuaternion rotation;
  btVector3 linear, angular;
  int activation = ACTIVE_TAG;
  btScalar motionThreshold = 0;  // 0: none; else a wall stands in the body's way
  btVector3 push = {0, 0, 0};    // a force at every step
  bool motionState = false;      // the body hands its poses to one
};

template <class T>
void appendBytes(std::vector<unsigned char>& out, const T& value) {
  const auto* p = reinterpret_cast<const unsigned char*>(&value);
  out.insert(out.end(), p, p + sizeof(T));
}

// A lone body of unequal sides, stepped a few times: after each step its
// poses, velocities, their interpolated copies, world inertia and hit
// fraction, byte for byte.
template <class World>
std::vector<unsigned char> stepFreeBody(const FreeBody& k) {
  EngineBullet<World> bullet;
  World& world = bullet.world;
  btBoxShape shape(btVector3(0.2f, 0.5f, 0.9f)), wallShape(btVector3(0.2f, 5, 5));
  btVector3 inertia;
  shape.calculateLocalInertia(5, inertia);
  const btTransform start(k.rotation, btVector3(0.5f, 10, 0));
  btDefaultMotionState motion(start);
  btRigidBody body(5, k.motionState ? &motion : nullptr, &shape, inertia);
  body.setWorldTransform(start);
  body.setDamping(0.05f, 0.3f);
  btRigidBody wall(0, nullptr, &wallShape);
  wall.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(4, 10, 0)));
  if (k.motionThreshold != 0) {
    body.setCcdMotionThreshold(k.motionThreshold);
    body.setCcdSweptSphereRadius(0.2f);
    world.addRigidBody(&wall);
  }
  world.addRigidBody(&body);
  body.setLinearVelocity(k.linear);
  body.setAngularVelocity(k.angular);
  body.forceActivationState(k.activation);

  std::vector<unsigned char> state;
  for (int step = 0; step < 4; ++step) {
    body.applyCentralForce(k.push);
    world.stepSimulation(1 / 60.f, 0, 1 / 60.f);
    appendBytes(state, body.getWorldTransform());
    appendBytes(state, body.getInterpolationWorldTransform());
    appendBytes(state, body.getLinearVelocity());
    appendBytes(state, body.getAngularVelocity());
    appendBytes(state, body.getInterpolationLinearVelocity());
    appendBytes(state, body.getInterpolationAngularVelocity());
    appendBytes(state, body.getInvInertiaTensorWorld());
    appendBytes(state, body.getHitFraction());
    appendBytes(state, motion.m_graphicsWorldTrans);
  }
  world.removeRigidBody(&body);
  if (k.motionThreshold != 0) world.removeRigidBody(&wall);
  return state;
}

}  // namespace

TEST(StepWorld, IntegratesABodyExactlyAsBulletsOwnWorld) {
  const btVector3 none(0, 0, 0);
  const auto turned = [](btVector3 axis, btScalar angle) {
    return btQuaternion(axis.normalized(), angle);
  };
  const btQuaternion upright = btQuaternion::getIdentity();
  const btVector3 x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
  const FreeBody cases[] = {
      {"at rest", upright, none, none},
      {"turning too slowly for the sine", upright, x, {0, 0, 0.0004f}},
      {"tumbling", turned({1, 2, 3}, 0.7f), {1, 2, -1}, {0.3f, -2, 5}},
      {"spinning past the step's limit", upright, none, {0, 40, 190}},
      // A pose's rotation read from a basis of negative trace, each axis the
      // largest in turn.
      {"turned half over about x", turned(x, 3.1f), none, 2 * x},
      {"turned half over about y", turned(y, 3.0f), none, {0, 1, 1}},
      {"turned half over about z", turned(z, -3.1f), none, 3 * z},
      {"asleep while moving", turned(z, 0.4f), 2 * x, z, ISLAND_SLEEPING},
      {"never sleeping", upright, z, x, DISABLE_DEACTIVATION},
      {"with a motion state", turned(z, 0.3f), x, z, ACTIVE_TAG, 0, none, true},
      // Still when the contacts are found, so only the swept-sphere clamp of
      // the integration keeps it out of the wall.
      {"pushed into a wall from rest", turned(z, 0.2f), none, 2 * z, ACTIVE_TAG, 0.01f, 120000 * x},
      {"thrown at a wall", turned(z, 0.2f), 400 * x, 2 * z, ACTIVE_TAG, 0.01f},
  };
  for (const FreeBody& k : cases) {
    SCOPED_TRACE(k.what);
    const std::vector<unsigned char> want = stepFreeBody<btDiscreteDynamicsWorld>(k);
    const std::vector<unsigned char> got = stepFreeBody<StepWorld>(k);
    ASSERT_EQ(got.size(), want.size());
    const auto diff = std::mismatch(got.begin(), got.end(), want.begin());
    EXPECT_TRUE(diff.first == got.end()) << "first byte apart: " << (diff.first - got.begin());
  }
}

namespace {

// One object of the bounds fixture: its shape, its kind and two poses (the
// second one the predicted pose a moving body is swept to).
struct Body {
  const char* what;
  enum Kind { Dynamic, Static, Kinematic, KinematicOnly, Plain } kind;
  int shape;  // into the fixture's shapes
  btVector3 axis;
  float angle;
  btVector3 at, ahead;
  int pacedAs = -1;          // moves as that row does, not at its own pace
  btVector3 along{1, 1, 1};  // the share of each round's shift it takes, per axis
  bool turns = true;         // turns a little more each round
};

// Every object's stored bounds and activation, then the broadphase's pairs in
// the order it keeps them.
using Bounds = std::vector<unsigned char>;

void put(Bounds& b, const void* p, size_t n) {
  const auto* c = static_cast<const unsigned char*>(p);
  b.insert(b.end(), c, c + n);
}

// Boxes turned about any axis, with their own margins, some apart and some
// across each other, next to a ball and bounds the broadphase refuses, moved
// between refreshes so their edges pass each other.
template <class World>
Bounds refresh(bool continuous, std::unique_ptr<btBroadphaseInterface> broadphase) {
  EngineBullet<World> bullet(std::move(broadphase));
  World& world = bullet.world;
  world.getDispatchInfo().m_useContinuous = continuous;

  btBoxShape crate(btVector3(0.3f, 0.3f, 0.3f)), plank(btVector3(2, 0.1f, 0.5f)),
      huge(btVector3(1e6f, 1, 1));
  btBoxShape thin(btVector3(0.5f, 0.2f, 0.4f));
  thin.setMargin(0.01f);
  btBoxShape padded(btVector3(0.4f, 0.4f, 0.4f));
  padded.setMargin(0.15f);
  btSphereShape ball(0.25f);
  btCollisionShape* shapes[] = {&crate, &plank, &thin, &padded, &ball, &huge};

  const btVector3 z(0, 0, 1), tilt = btVector3(1, 2, 3).normalized();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const btVector3 flat(1, 1, 0), onX(1, 0, 0), onY(0, 1, 0);
  const Body table[] = {
      {"upright crate", Body::Dynamic, 0, z, 0, {0, 1, 0}, {0.05f, 0.98f, 0}},
      {"crate turned in plane", Body::Dynamic, 0, z, 0.7f, {0.5f, 1.2f, 0}, {0.6f, 1.1f, 0}},
      {"crate tilted out of plane", Body::Dynamic, 0, tilt, 1.1f, {1, 1, 0.2f}, {1, 1.1f, 0.1f}},
      {"crate at rest", Body::Dynamic, 0, z, -0.3f, {-1.5f, 0.3f, 0}, {-1.5f, 0.3f, 0}},
      {"thin margin", Body::Dynamic, 2, tilt, -2.5f, {2, 0.5f, -0.3f}, {2.2f, 0.4f, -0.3f}},
      {"wide margin", Body::Dynamic, 3, z, 3.0f, {-0.6f, 0.9f, 0}, {-0.7f, 0.8f, 0.01f}},
      {"static plank", Body::Static, 1, z, 0.2f, {0, 0, 0}, {9, 9, 9}},
      {"kinematic plank", Body::Kinematic, 1, tilt, 0.4f, {3, 1, 0}, {4, 2, 0}},
      {"kinematic, not marked static", Body::KinematicOnly, 0, z, 0.1f, {1, 2, 0}, {2, 3, 0}},
      {"plain object", Body::Plain, 0, z, 0.9f, {-2, 1, 0}, {-3, 1, 0}},
      {"ball", Body::Dynamic, 4, z, 0, {0.2f, 1.6f, 0}, {0.3f, 1.5f, 0}},
      {"too large to move", Body::Dynamic, 5, z, 0, {0, 5, 0}, {0, 5, 0}},
      {"nowhere", Body::Dynamic, 0, z, 0, {nan, 0, 0}, {0, 0, 0}},
      {"crate level with the upright one", Body::Dynamic, 0, z, 0, {0, 1.7f, 0}, {0, 1.6f, 0}, 0},
      {"plank level with the static one", Body::Static, 1, z, 0.2f, {0, 3, 0}, {0, 0, 0}, 6},
      // Moving in some axes only, so the others' edges stay where they were.
      {"crate in plane", Body::Dynamic, 0, z, 0.4f, {0.3f, 1.1f, 0}, {0.3f, 1, 0}, -1, flat},
      {"plank in plane", Body::Dynamic, 1, z, 0.1f, {-0.5f, 1.4f, 0}, {0, 1.4f, 0}, 3, flat},
      {"crate sliding", Body::Dynamic, 0, z, 0, {0.8f, 1, 0}, {0.9f, 1, 0}, 5, onX, false},
      {"crate dropping", Body::Dynamic, 0, z, 0, {0.1f, 1.5f, 0}, {0.1f, 1.4f, 0}, 7, onY, false},
  };

  std::vector<std::unique_ptr<btCollisionObject>> objects;
  for (const Body& b : table) {
    btCollisionShape* shape = shapes[b.shape];
    std::unique_ptr<btCollisionObject> o;
    if (b.kind == Body::Plain) {
      o = std::make_unique<btCollisionObject>();
      o->setCollisionShape(shape);
      o->setCollisionFlags(0);
    } else {
      btVector3 inertia(0, 0, 0);
      const float mass = b.kind == Body::Dynamic ? 3 : 0;
      if (mass > 0) shape->calculateLocalInertia(mass, inertia);
      auto body = std::make_unique<btRigidBody>(mass, nullptr, shape, inertia);
      if (b.kind == Body::Kinematic)
        body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
      if (b.kind == Body::KinematicOnly)
        body->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT);
      o = std::move(body);
    }
    o->setActivationState(DISABLE_DEACTIVATION);
    if (auto* body = btRigidBody::upcast(o.get()))
      world.addRigidBody(body);
    else
      world.addCollisionObject(o.get(), btBroadphaseProxy::DefaultFilter,
                               btBroadphaseProxy::AllFilter);
    objects.push_back(std::move(o));
  }

  Bounds out;
  for (int pass = 0; pass < 4; ++pass) {
    // Each round shifts every pose across its neighbours' edges.
    const btVector3 shift = btVector3(0.45f, -0.2f, 0.05f) * (pass % 2 ? -pass : pass);
    for (size_t i = 0; i < objects.size(); ++i) {
      const Body& b = table[i];
      const btQuaternion turn(b.axis, b.angle + (b.turns ? 0.3f * pass : 0.0f));
      const size_t pace = b.pacedAs < 0 ? i : static_cast<size_t>(b.pacedAs);
      const btVector3 own = shift * b.along;
      objects[i]->setWorldTransform(btTransform(turn, b.at + own * (1 + 0.3f * pace)));
      objects[i]->setInterpolationWorldTransform(btTransform(turn, b.ahead + own));
    }
    world.updateAabbs();
    for (auto& o : objects) {
      put(out, &o->getBroadphaseHandle()->m_aabbMin, sizeof(btVector3));
      put(out, &o->getBroadphaseHandle()->m_aabbMax, sizeof(btVector3));
      const int state = o->getActivationState();
      put(out, &state, sizeof state);
      // Where its ends sit in each axis's sorted edges.
      const auto* h = static_cast<const bt32BitAxisSweep3::Handle*>(o->getBroadphaseHandle());
      put(out, h->m_minEdges, sizeof h->m_minEdges);
      put(out, h->m_maxEdges, sizeof h->m_maxEdges);
    }
    // The order of the bounds' ends along x, as a ray with no tree meets them.
    struct Order : btBroadphaseRayCallback {
      Bounds* out;
      bool process(const btBroadphaseProxy* p) override {
        put(*out, &p->m_uniqueId, sizeof(int));
        return true;
      }
    } order;
    order.out = &out;
    world.getBroadphase()->rayTest(btVector3(-9, 1, 0), btVector3(9, 1, 0), order);
    const btBroadphasePairArray& pairs = world.getPairCache()->getOverlappingPairArray();
    for (int p = 0; p < pairs.size(); ++p) {
      put(out, &pairs[p].m_pProxy0->m_uniqueId, sizeof(int));
      put(out, &pairs[p].m_pProxy1->m_uniqueId, sizeof(int));
    }
  }
  for (auto& o : objects) world.removeCollisionObject(o.get());
  return out;
}

}  // namespace

TEST(StepWorld, RefreshesBoundsExactlyAsBulletsOwnWorld) {
  for (bool continuous : {true, false}) {
    SCOPED_TRACE(continuous ? "swept to the predicted pose" : "at the present pose alone");
    const Bounds want =
        refresh<btDiscreteDynamicsWorld>(continuous, std::make_unique<BoundsSweep>());
    const Bounds got = refresh<StepWorld>(continuous, makeBroadphase());
    ASSERT_EQ(got.size(), want.size());
    size_t first = 0;
    while (first < got.size() && got[first] == want[first]) ++first;
    EXPECT_EQ(first, got.size()) << "first difference at byte " << first;
  }
}
