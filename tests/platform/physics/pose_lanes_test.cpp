// The engine's inline poses and box bounds against Bullet's own inverseTimes,
// transform product and btBoxShape::getAabb, bit for bit, every lane.
#include "platform/physics/pose_lanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace eng;

namespace {

struct Pose {
  const char* what;
  btVector3 axis;
  btScalar angle;
  btVector3 origin;
};

// The course plane's turns, the quarter turn about y the truck and its cargo
// stand in, tipped poses, and origins far out and close in.
const std::vector<Pose> kPoses = {
    {"identity", {0, 0, 1}, 0, {0, 0, 0}},
    {"turned in the plane", {0, 0, 1}, 0.3f, {0.2f, 1, 0}},
    {"turned back in the plane", {0, 0, 1}, -2.7f, {-13.5f, 0.75f, 0.01f}},
    {"quarter about y", {0, 1, 0}, SIMD_HALF_PI, {412.25f, -3.5f, 0}},
    {"quarter about y, then turned", {0.12f, 0.99f, 0.05f}, 1.61f, {1e4f, 37.1f, -0.4f}},
    {"tipped", {1, 2, 3}, 0.4f, {0.1f, 0.4f, 0.05f}},
    {"tipped far", {-0.7f, 0.2f, 0.9f}, 2.9f, {-2.5e3f, 1e-5f, 6.25f}},
    {"half turn", {0.3f, -0.8f, 0.1f}, SIMD_PI, {1e-6f, -1e-6f, 3e-7f}},
};

btTransform pose(const Pose& p) {
  return btTransform(btQuaternion(p.axis.normalized(), p.angle), p.origin);
}

// Bullet never reads a vector's fourth lane; junk in it shows a lane-wise
// path that lets it through.
btTransform soiled(btTransform t, btScalar junk) {
  t.getOrigin().m_floats[3] = junk;
  for (int r = 0; r < 3; ++r) t.getBasis()[r].m_floats[3] = -junk;
  return t;
}

bool sameBits(const void* a, const void* b, size_t n) { return std::memcmp(a, b, n) == 0; }

// Every pose against every other, soiled and clean, and a sweep of small
// turns, so that a product left out or a sum taken in another order shows.
std::vector<std::pair<btTransform, btTransform>> posePairs() {
  std::vector<std::pair<btTransform, btTransform>> out;
  for (const Pose& a : kPoses)
    for (const Pose& b : kPoses) {
      out.emplace_back(pose(a), pose(b));
      out.emplace_back(soiled(pose(a), 5), soiled(pose(b), std::nanf("")));
    }
  for (int i = 0; i < 64; ++i) {
    const btScalar s = btScalar(i) * 0.173f;
    out.emplace_back(
        btTransform(btQuaternion(btVector3(std::sin(s), 1, std::cos(s)).normalized(), s),
                    btVector3(s * 31, -s, s * s)),
        btTransform(btQuaternion(btVector3(0, 0, 1), 1 - s), btVector3(1 / (s + 1), s, 0.5f)));
  }
  return out;
}

TEST(PoseLanes, RelativeAndComposedPosesMatchBulletsBitForBit) {
  for (const auto& [a, b] : posePairs()) {
    const btTransform rel = relativePose(a, b), relBullet = a.inverseTimes(b);
    const btTransform comp = composePose(a, b), compBullet = a * b;
    EXPECT_TRUE(sameBits(&rel, &relBullet, sizeof(btTransform)))
        << "relative pose of (" << b.getOrigin().x() << ", " << b.getOrigin().y() << ") in ("
        << a.getOrigin().x() << ", " << a.getOrigin().y() << ")";
    EXPECT_TRUE(sameBits(&comp, &compBullet, sizeof(btTransform)))
        << "composed pose of (" << b.getOrigin().x() << ", " << b.getOrigin().y() << ") in ("
        << a.getOrigin().x() << ", " << a.getOrigin().y() << ")";
  }
}

TEST(PoseLanes, BoxBoundsMatchBulletsBitForBit) {
  struct Box {
    const char* what;
    btVector3 half;
    btScalar margin;  // negative: Bullet's own
  };
  const std::vector<Box> boxes = {
      {"cargo", {0.25f, 0.25f, 0.25f}, -1},
      {"flat", {1.6f, 0.05f, 0.6f}, -1},
      {"thin margin", {0.5f, 0.3f, 0.4f}, 0.001f},
      {"wide margin", {2.5f, 0.4f, 1}, 0.2f},
  };
  for (const Box& k : boxes) {
    btBoxShape box(k.half);
    if (k.margin >= 0) box.setMargin(k.margin);
    for (const auto& [a, b] : posePairs()) {
      for (const btTransform& t : {a, relativePose(a, b)}) {
        btVector3 lo, hi, loBullet, hiBullet;
        lo.m_floats[3] = hi.m_floats[3] = 9;
        boxBounds(box, t, lo, hi);
        box.getAabb(t, loBullet, hiBullet);
        EXPECT_TRUE(sameBits(&lo, &loBullet, sizeof(btVector3)) &&
                    sameBits(&hi, &hiBullet, sizeof(btVector3)))
            << k.what << " at (" << t.getOrigin().x() << ", " << t.getOrigin().y() << ")";
      }
    }
  }
}

}  // namespace
