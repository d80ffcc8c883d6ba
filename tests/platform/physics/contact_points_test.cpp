// The engine's inline contact points against Bullet's own addContactPoint and
// refreshContactPoints, bit for bit: every field of every point, after each
// add and after each refresh as the bodies move.
#include "platform/physics/contact_points.h"

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine_bullet.h"

using namespace eng;

namespace {

struct Add {
  btVector3 normal, point;
  btScalar depth;
};

struct Case {
  const char* what;
  bool swapped;  // the manifold holds the bodies the other way round
  bool ids;      // shape identifiers set, as a compound's children set them
  int flags0;    // collision flags of body 0
  btScalar rolling0, spinning0;
  std::vector<Add> primed;  // points already held, with impulses the solver left
  std::vector<Add> added;
};

using Trace = std::vector<uint32_t>;

void put(Trace& t, const void* p, size_t n) {
  for (size_t i = 0; i < n; i += 4) {
    uint32_t w;
    std::memcpy(&w, static_cast<const char*>(p) + i, 4);
    t.push_back(w);
  }
}
void put(Trace& t, const btVector3& v) { put(t, v.m_floats, sizeof(v.m_floats)); }
template <class T>
void putField(Trace& t, const T& v) {
  put(t, &v, sizeof(v));
}

void record(Trace& t, const btPersistentManifold& m) {
  t.push_back(static_cast<uint32_t>(m.getNumContacts()));
  for (int i = 0; i < m.getNumContacts(); ++i) {
    const btManifoldPoint& p = m.getContactPoint(i);
    for (const btVector3* v :
         {&p.m_localPointA, &p.m_localPointB, &p.m_positionWorldOnB, &p.m_positionWorldOnA,
          &p.m_normalWorldOnB, &p.m_lateralFrictionDir1, &p.m_lateralFrictionDir2})
      put(t, *v);
    for (btScalar s :
         {p.m_distance1, p.m_combinedFriction, p.m_combinedRollingFriction,
          p.m_combinedSpinningFriction, p.m_combinedRestitution, p.m_appliedImpulse, p.m_prevRHS,
          p.m_appliedImpulseLateral1, p.m_appliedImpulseLateral2, p.m_contactMotion1,
          p.m_contactMotion2, p.m_contactCFM, p.m_contactERP, p.m_frictionCFM})
      putField(t, s);
    for (int n :
         {p.m_partId0, p.m_partId1, p.m_index0, p.m_index1, p.m_contactPointFlags, p.m_lifeTime})
      putField(t, n);
    putField(t, p.m_userPersistentData);
  }
}

// Bullet never reads a vector's fourth lane; junk in it shows a lane-wise
// path that lets it through.
void soil(btCollisionObject& o) {
  btTransform& t = o.getWorldTransform();
  t.getOrigin().m_floats[3] = 5;
  for (int r = 0; r < 3; ++r) t.getBasis()[r].m_floats[3] = -3;
}
btVector3 soiled(btVector3 v) {
  v.m_floats[3] = 7;
  return v;
}

// Body 0 turned in the plane, body 1 tipped out of it; body 1 makes the moves
// after the adds, each followed by a refresh.
Trace run(const Case& k, bool inlinePoints, const std::vector<btTransform>& moves,
          CalculateCombinedCallback friction = nullptr) {
  EngineBullet<> bullet;
  CalculateCombinedCallback engineFriction = gCalculateCombinedFrictionCallback;
  if (friction) gCalculateCombinedFrictionCallback = friction;
  btBoxShape shape0(btVector3(0.6f, 0.3f, 0.4f)), shape1(btVector3(0.5f, 0.5f, 0.5f));
  btCollisionObject o0, o1;
  o0.setCollisionShape(&shape0);
  o0.setWorldTransform(btTransform(btQuaternion(btVector3(0, 0, 1), 0.3f), btVector3(0.2f, 1, 0)));
  o0.setFriction(0.7f);
  o0.setRestitution(0.1f);
  o0.setRollingFriction(k.rolling0);
  o0.setSpinningFriction(k.spinning0);
  o0.setCollisionFlags(o0.getCollisionFlags() | k.flags0);
  o1.setCollisionShape(&shape1);
  o1.setWorldTransform(btTransform(btQuaternion(btVector3(1, 2, 3).normalized(), 0.4f),
                                   btVector3(0.1f, 0.4f, 0.05f)));
  o1.setFriction(0.45f);
  o1.setRestitution(0.3f);
  soil(o0);
  soil(o1);

  btPersistentManifold* m = k.swapped ? bullet.dispatcher.getNewManifold(&o1, &o0)
                                      : bullet.dispatcher.getNewManifold(&o0, &o1);
  btCollisionObjectWrapper w0(nullptr, &shape0, &o0, o0.getWorldTransform(), -1, -1);
  btCollisionObjectWrapper w1(nullptr, &shape1, &o1, o1.getWorldTransform(), -1, -1);
  btManifoldResult out(&w0, &w1);
  out.setPersistentManifold(m);
  if (k.ids) {
    out.setShapeIdentifiersA(1, 2);
    out.setShapeIdentifiersB(3, 5);
  }
  for (const Add& a : k.primed) out.addContactPoint(soiled(a.normal), soiled(a.point), a.depth);
  for (int i = 0; i < m->getNumContacts(); ++i) {
    btManifoldPoint& p = m->getContactPoint(i);
    p.m_appliedImpulse = 0.25f + i;
    p.m_prevRHS = 0.5f + i;
    p.m_appliedImpulseLateral1 = -0.125f * i;
    p.m_appliedImpulseLateral2 = 0.0625f;
    p.m_lifeTime = 3 + i;
    // What a new point clears, left set by the solver or a user.
    p.m_contactPointFlags = BT_CONTACT_FLAG_LATERAL_FRICTION_INITIALIZED;
    p.m_contactMotion1 = 0.75f;
    p.m_contactMotion2 = -0.5f;
    p.m_contactCFM = 0.01f;
    p.m_contactERP = 0.2f;
    p.m_frictionCFM = 0.03f;
    p.m_userPersistentData = &o1;
  }

  Trace t;
  ContactPoints points(out);
  for (const Add& a : k.added) {
    if (inlinePoints) {
      points.add(ContactPoints::Normal(soiled(a.normal)), soiled(a.point), a.depth);
    } else {
      out.addContactPoint(soiled(a.normal), soiled(a.point), a.depth);
    }
    record(t, *m);
  }
  for (const btTransform& move : moves) {
    o1.setWorldTransform(move * o1.getWorldTransform());
    soil(o1);
    if (inlinePoints) {
      points.refresh();
    } else {
      out.refreshContactPoints();
    }
    record(t, *m);
  }
  bullet.dispatcher.releaseManifold(m);
  gCalculateCombinedFrictionCallback = engineFriction;
  return t;
}

const btVector3 kUp(0, 1, 0);
const btVector3 kSlant = btVector3(0.2955f, 0.9553f, 0).normalized();
const btVector3 kSteep = btVector3(0.1f, 0.2f, 0.97f).normalized();  // mostly along depth

btTransform shift(btScalar x, btScalar y, btScalar z, btScalar turn = 0) {
  return btTransform(btQuaternion(btVector3(0, 0, 1), turn), btVector3(x, y, z));
}
// Points kept, then the far ones slid off by a turn, then the rest by a slide.
const std::vector<btTransform> kSlid = {btTransform::getIdentity(), shift(0.001f, -0.002f, 0.0005f),
                                        shift(0.004f, 0, 0, 0.03f), shift(0.03f, 0, 0)};
// Straight along y: points kept while the bodies part a little, dropped as
// they part further, then (for a manifold the other way round) the same back.
const std::vector<btTransform> kParted = {shift(0, -0.01f, 0), shift(0, -0.03f, 0),
                                          shift(0, 0.08f, 0)};
// Many small moves that keep the points: sums in another order would show
// somewhere along them.
std::vector<btTransform> creep() {
  std::vector<btTransform> moves;
  for (int i = 0; i < 24; ++i)
    moves.push_back(
        shift(0.0003f * (i % 5), -0.0002f * (i % 3), 0.0001f, 0.0007f * (i % 4 - 1.5f)));
  return moves;
}

}  // namespace

TEST(ContactPoints, AddAndRefreshExactlyAsBulletsOwn) {
  const std::vector<Add> two = {{kSlant, btVector3(-0.2f, 0.7f, 0.1f), -0.004f},
                                {kSlant, btVector3(0.3f, 0.75f, 0.1f), 0.001f}};
  const std::vector<Add> nearTwo = {{kSlant, btVector3(-0.203f, 0.701f, 0.1f), -0.005f},
                                    {kSlant, btVector3(0.302f, 0.749f, 0.1f), -0.0005f}};
  const std::vector<Add> four = {{kUp, btVector3(-0.4f, 0.7f, -0.3f), -0.002f},
                                 {kUp, btVector3(0.4f, 0.7f, -0.3f), -0.003f},
                                 {kUp, btVector3(0.4f, 0.7f, 0.3f), -0.001f},
                                 {kUp, btVector3(-0.4f, 0.7f, 0.3f), -0.004f}};
  const std::vector<Add> fifth = {{kUp, btVector3(0, 0.7f, 0), -0.006f}};
  const std::vector<Add> mixed = {{kSteep, btVector3(0.1f, 0.6f, 0.45f), -0.003f},
                                  {kSlant, btVector3(0.05f, 0.72f, 0.1f), 0.5f},  // too far apart
                                  {-kSlant, btVector3(0.15f, 0.71f, 0.2f), -0.002f},
                                  {kSlant, btVector3(-0.15f, 0.715f, 0.1f), -0.001f}};
  std::vector<Add> sweep;  // along a slanted edge, each point near the last
  for (int i = 0; i < 16; ++i)
    sweep.push_back({kSlant, btVector3(-0.35f + 0.047f * i, 0.69f + 0.0137f * i, 0.1f - 0.011f * i),
                     -0.0003f * (i % 7)});
  const Case cases[] = {
      {"two new points", false, false, 0, 0, 0, {}, two},
      {"two new points, manifold the other way round", true, false, 0, 0, 0, {}, two},
      {"points replacing those held, impulses kept", false, false, 0, 0, 0, two, nearTwo},
      {"replacing, other way round, shape identifiers set", true, true, 0, 0, 0, two, nearTwo},
      {"a fifth point into a full manifold", false, true, 0, 0, 0, four, fifth},
      {"a normal along depth, a point too far apart, one just past a held one", false, false, 0, 0,
       0, two, mixed},
      {"a sweep of points along an edge", false, true, 0, 0, 0, four, sweep},
      {"a sweep, other way round", true, false, 0, 0, 0, two, sweep},
      {"rolling and spinning friction past their bounds", false, false, 0, 30, -30, two, nearTwo},
      {"friction anchors (Bullet's own path)", false, false,
       btCollisionObject::CF_HAS_FRICTION_ANCHOR, 0, 0, two, nearTwo},
      {"contact stiffness (Bullet's own path)", true, false,
       btCollisionObject::CF_HAS_CONTACT_STIFFNESS_DAMPING, 0, 0, two, nearTwo},
  };
  const std::vector<btTransform> crept = creep();
  const struct {
    const char* what;
    const std::vector<btTransform>& moves;
  } motions[] = {{"slid", kSlid}, {"parted", kParted}, {"crept", crept}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    for (const auto& motion : motions) {
      SCOPED_TRACE(motion.what);
      Trace want = run(k, false, motion.moves), got = run(k, true, motion.moves);
      ASSERT_EQ(got.size(), want.size());
      size_t first = 0;
      while (first < got.size() && got[first] == want[first]) ++first;
      EXPECT_EQ(first, got.size()) << "first differing word " << first;
    }
  }
}

// Combining rules other than the engine's own are Bullet's to apply.
TEST(ContactPoints, OtherCombiningRulesGoToBulletsOwn) {
  const Case k = {
      "product friction", false, false, 0, 0, 0, {}, {{kUp, btVector3(0, 0.7f, 0), -0.003f}}};
  auto product = [](const btCollisionObject* a, const btCollisionObject* b) {
    return a->getFriction() * b->getFriction();
  };
  Trace engineRule = run(k, true, kSlid);
  Trace want = run(k, false, kSlid, product), got = run(k, true, kSlid, product);
  EXPECT_EQ(got, want);
  EXPECT_NE(got, engineRule);
}
