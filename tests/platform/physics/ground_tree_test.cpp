// The ground profile's tree of pieces, made in one pass: every piece once, at
// a depth that grows with the log of the count, and solid to the far end.
#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/core/scene.h"
#include "platform/physics/bullet_bridge.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"

using namespace eng;

namespace {

// A hill road: mostly short steps, some long runs (cut into pieces), one
// step too short to make a piece.
std::vector<Vec2> roadProfile(size_t points) {
  std::vector<Vec2> p;
  float x = -10;
  for (size_t i = 0; i < points; ++i) {
    p.push_back({x, 3 * std::sin(x * 0.07f) + (i % 7 == 3 ? 0.4f : 0)});
    x += i % 97 == 50 ? 30.0f : i == 10 ? 5e-5f : 0.5f + static_cast<float>(i % 5) * 0.3f;
  }
  return p;
}

btCompoundShape& groundShape(Scene& s, const std::vector<Vec2>& profile) {
  GameObject& g = s.createObject("Ground");
  auto& col = g.addComponent<GroundProfileCollider>();
  col.profile = profile;
  s.service<PhysicsWorld>()->sync();
  return *static_cast<btCompoundShape*>(col.impl()->shape.get());
}

// Each leaf its own child's node, met once; the depth, or -1 if broken.
int walk(const btDbvtNode* n, const btDbvtNode* parent, std::vector<int>& seen,
         btCompoundShape& shape) {
  if (!n || n->parent != parent) return -1;
  if (n->isleaf()) {
    const auto i = reinterpret_cast<size_t>(n->data);
    if (i >= seen.size() || seen[i]++ || shape.getChildList()[static_cast<int>(i)].m_node != n)
      return -1;
    return 1;
  }
  const int a = walk(n->childs[0], n, seen, shape), b = walk(n->childs[1], n, seen, shape);
  return a < 0 || b < 0 ? -1 : 1 + std::max(a, b);
}

}  // namespace

TEST(GroundTree, HoldsEachPieceOnceAtALogDepth) {
  Scene s;
  PhysicsWorld::install(s);
  const std::vector<Vec2> profile = roadProfile(20000);
  btCompoundShape& shape = groundShape(s, profile);
  // One piece per 8 m of each step, at least one; none for the tiny step.
  int pieces = 0;
  for (size_t i = 0; i + 1 < profile.size(); ++i) {
    const float len = std::hypot(profile[i + 1].x - profile[i].x, profile[i + 1].y - profile[i].y);
    if (len >= 1e-4f) pieces += std::max(1, static_cast<int>(std::ceil(len / 8)));
  }
  ASSERT_EQ(shape.getNumChildShapes(), pieces);
  const btDbvt& tree = *shape.getDynamicAabbTree();
  EXPECT_EQ(tree.m_leaves, pieces);
  std::vector<int> seen(static_cast<size_t>(pieces));
  const int depth = walk(tree.m_root, nullptr, seen, shape);
  EXPECT_GT(depth, 0) << "a leaf is met twice or a parent or child link is wrong";
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), pieces);
  EXPECT_LE(depth, 3 * static_cast<int>(std::log2(pieces)));

  // The far end is as solid as the near one.
  PhysicsWorld::RayHit hit;
  const Vec2 end = profile[profile.size() - 3];
  ASSERT_TRUE(
      s.service<PhysicsWorld>()->raycast({end.x, end.y + 5, 0}, {end.x, end.y - 5, 0}, hit));
  EXPECT_NEAR(hit.point.y, end.y, 0.05f);
}
