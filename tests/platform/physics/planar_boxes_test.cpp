// The 2-D box contacts whichever of a box's own axes lies along depth: the
// same box in the world, built about its x, y or z, touches the same.
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/physics/bullet_bridge.h"

using namespace eng;

namespace {

// One contact flattened for comparison: the position is on body B's surface, depth is Bullet's
// signed distance (negative where the shapes overlap), and n is the normal on B.
struct Point {
  btScalar x, y, depth, nx, ny, nz;
};

struct Build {
  const char* what;
  btVector3 halfExtents;  // the shape's own
  btQuaternion own;       // turns those into the world box below
};

// A long low crate (1.2 x 0.5 x 0.8) pitched in the plane and sunk into a
// floor, with its end in a block: two points on each.
std::vector<Point> contacts(const Build& b, btScalar pitch) {
  btDefaultCollisionConfiguration config(collisionPools());
  btCollisionDispatcher dispatcher(&config);
  // Has to come before detection, because the dispatcher picks a pair's algorithm when it first
  // processes that pair.
  usePlanarBoxContacts(dispatcher, config);
  std::unique_ptr<btBroadphaseInterface> broadphase = makeBroadphase();
  btCollisionWorld world(&dispatcher, broadphase.get(), &config);

  btBoxShape floorShape(btVector3(5, 0.5f, 2)), blockShape(btVector3(0.3f, 0.6f, 0.6f));
  btBoxShape crateShape(b.halfExtents);
  btCollisionObject floor, block, crate;
  floor.setCollisionShape(&floorShape);
  // The floor's top lies at y = 0, so the level crate, centred at 0.15 with half height 0.25,
  // reaches 0.1 below it.
  floor.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
  block.setCollisionShape(&blockShape);
  // The block's near face is at x = 0.85 - 0.3 = 0.55 and the level crate's end at 0.6, an overlap
  // of 0.05. Its underside, at 0.65 - 0.6 = 0.05, stays clear of the floor.
  block.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0.85f, 0.65f, 0)));
  crate.setCollisionShape(&crateShape);
  // The right-hand factor acts first: own lays the shape into the common world box, then pitch
  // tilts that box about world z. Swapped, the pitch would turn about a different axis for each
  // build.
  crate.setWorldTransform(
      btTransform(btQuaternion(btVector3(0, 0, 1), pitch) * b.own, btVector3(0, 0.15f, 0)));
  world.addCollisionObject(&floor);
  world.addCollisionObject(&block);
  world.addCollisionObject(&crate);
  world.performDiscreteCollisionDetection();
  std::vector<Point> points;
  for (int m = 0; m < dispatcher.getNumManifolds(); ++m) {
    const btPersistentManifold* mf = dispatcher.getManifoldByIndexInternal(m);
    for (int i = 0; i < mf->getNumContacts(); ++i) {
      const btManifoldPoint& p = mf->getContactPoint(i);
      const btVector3& at = p.getPositionWorldOnB();
      const btVector3& n = p.m_normalWorldOnB;
      points.push_back({at.x(), at.y(), p.getDistance(), n.x(), n.y(), n.z()});
    }
  }
  // Manifold and point order may differ between builds, so sorting by position lets the test
  // compare index by index.
  std::sort(points.begin(), points.end(),
            [](const Point& p, const Point& q) { return p.x != q.x ? p.x < q.x : p.y < q.y; });
  // The objects are declared after the world and so destroyed before it; removing them keeps the
  // world from holding dangling pointers.
  world.removeCollisionObject(&crate);
  world.removeCollisionObject(&block);
  world.removeCollisionObject(&floor);
  return points;
}

}  // namespace

TEST(PlanarBoxes, TheSameBoxBuiltAboutAnyOwnAxisTouchesTheSame) {
  const btScalar quarter = SIMD_HALF_PI;
  const Build builds[] = {
      {"own z along depth", btVector3(0.6f, 0.25f, 0.4f), btQuaternion::getIdentity()},
      {"own x along depth", btVector3(0.4f, 0.25f, 0.6f),
       btQuaternion(btVector3(0, 1, 0), quarter)},
      {"own y along depth", btVector3(0.6f, 0.4f, 0.25f),
       btQuaternion(btVector3(1, 0, 0), quarter)},
      {"own x along depth, turned the other way", btVector3(0.4f, 0.25f, 0.6f),
       btQuaternion(btVector3(0, 1, 0), -quarter)},
  };
  // At 0.1 the raised end lifts by about 0.6 * 0.1 = 0.06, less than the 0.1 sunk, so both lower
  // corners stay in the floor.
  for (btScalar pitch : {btScalar(0), btScalar(0.1f), btScalar(-0.05f)}) {
    const std::vector<Point> want = contacts(builds[0], pitch);
    ASSERT_EQ(want.size(), 4u) << "pitch " << pitch;
    for (const Point& p : want) EXPECT_EQ(p.nz, 0) << "a plane contact, pitch " << pitch;
    for (const Build& b : builds) {
      SCOPED_TRACE(testing::Message() << b.what << ", pitch " << pitch);
      const std::vector<Point> got = contacts(b, pitch);
      // Stops the test on a mismatch, which keeps the indexing below in range.
      ASSERT_EQ(got.size(), want.size());
      for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, 1e-5f);
        EXPECT_NEAR(got[i].y, want[i].y, 1e-5f);
        EXPECT_NEAR(got[i].depth, want[i].depth, 1e-5f);
        EXPECT_NEAR(got[i].nx, want[i].nx, 1e-5f);
        EXPECT_NEAR(got[i].ny, want[i].ny, 1e-5f);
        EXPECT_NEAR(got[i].nz, want[i].nz, 1e-5f);
      }
    }
  }
}
