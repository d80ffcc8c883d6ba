#include "platform/physics/collider.h"

#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/physics/bullet_bridge.h"

namespace eng {

Collider::Collider() : impl_(std::make_unique<ColliderImpl>()) {}

Collider::~Collider() {
  if (impl_->world) impl_->world->removeCollider(*this);
}

void Collider::OnEnable() {
  if (auto* w = scene().service<PhysicsWorld>()) w->impl()->addCollider(*this);
}

void Collider::OnDisable() {
  if (impl_->world) impl_->world->removeCollider(*this);
}

namespace {

Vec3 absScale(const GameObject& o) {
  Vec3 s = o.lossyScale();
  return {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
}

float maxOf(Vec3 v) { return std::max(v.x, std::max(v.y, v.z)); }

constexpr btScalar kMaxPiece = 8;  // m

// A compound whose tree is made in one pass once every child is in. Bullet's
// own tree grows a leaf at a time, and pieces added in course order make it a
// chain: each insert walks the whole chain, so a course cost the square of
// its points. Here the pieces, in course order, are halved down to single
// leaves (n log n, no searching: a course runs along x, so halves by index
// are halves in space); the children keep their indices. Bullet's own
// rebuild of such a tree pairs leaves by search, a cost the square of each
// batch, for searches no faster.
class GroundCompound : public btCompoundShape {
 public:
  explicit GroundCompound(int capacity) : btCompoundShape(false, capacity) {}

  void buildTree() {
    const int n = m_children.size();
    if (n == 0) return;
    m_dynamicAabbTree = new (btAlignedAlloc(sizeof(btDbvt), 16)) btDbvt();
    std::vector<btDbvtNode*> leaves(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      btCompoundShapeChild& child = m_children[i];
      btVector3 lo, hi;
      child.m_childShape->getAabb(child.m_transform, lo, hi);
      btDbvtNode* leaf = newNode(nullptr);
      leaf->volume = btDbvtVolume::FromMM(lo, hi);
      leaf->data = reinterpret_cast<void*>(static_cast<size_t>(i));
      leaf->childs[1] = nullptr;
      child.m_node = leaf;
      leaves[static_cast<size_t>(i)] = leaf;
    }
    m_dynamicAabbTree->m_root = halves(leaves.data(), leaves.size(), nullptr);
    m_dynamicAabbTree->m_leaves = n;
  }

 private:
  static btDbvtNode* newNode(btDbvtNode* parent) {
    auto* node = new (btAlignedAlloc(sizeof(btDbvtNode), 16)) btDbvtNode();
    node->parent = parent;
    return node;
  }

  // Left half under childs[0]: a walk in order meets the leaves in course order.
  static btDbvtNode* halves(btDbvtNode** leaves, size_t count, btDbvtNode* parent) {
    if (count == 1) {
      leaves[0]->parent = parent;
      return leaves[0];
    }
    btDbvtNode* node = newNode(parent);
    const size_t left = count / 2;
    node->childs[0] = halves(leaves, left, node);
    node->childs[1] = halves(leaves + left, count - left, node);
    Merge(node->childs[0]->volume, node->childs[1]->volume, node->volume);
    return node;
  }
};

}  // namespace

// One oriented box per segment, its top face on the segment: box-box contacts
// are Bullet's fastest pair, far cheaper than boxes against triangles.
std::unique_ptr<btCompoundShape> makeGroundShape(
    const std::vector<Vec2>& profile, Vec3 s, float zMin, float zMax, float depth,
    std::vector<std::unique_ptr<btCollisionShape>>& parts, GroundSurface& surface) {
  auto compound = std::make_unique<GroundCompound>(static_cast<int>(profile.size()));
  zMin *= s.z;
  zMax *= s.z;
  depth = std::max(depth * s.y, 0.05f);
  for (size_t i = 0; i + 1 < profile.size(); ++i) {
    btVector3 a(profile[i].x * s.x, profile[i].y * s.y, 0);
    btVector3 b(profile[i + 1].x * s.x, profile[i + 1].y * s.y, 0);
    btVector3 d = b - a;
    btScalar len = d.length();
    if (len < btScalar(1e-4)) continue;
    btScalar angle = std::atan2(d.y(), d.x());
    btVector3 normal(-d.y() / len, d.x() / len, 0);
    // Long runs are cut into pieces: very long boxes lose precision in
    // Bullet's ray and contact tests.
    int pieces = std::max(1, static_cast<int>(std::ceil(len / kMaxPiece)));
    btScalar pieceLen = len / btScalar(pieces);
    for (int k = 0; k < pieces; ++k) {
      auto box = std::make_unique<btBoxShape>(btVector3(
          pieceLen * btScalar(0.5), depth * btScalar(0.5), (zMax - zMin) * btScalar(0.5)));
      btVector3 mid = a + d * ((btScalar(k) + btScalar(0.5)) / btScalar(pieces)) -
                      normal * (depth * btScalar(0.5));
      mid.setZ((zMin + zMax) * btScalar(0.5));
      btTransform t(btQuaternion(btVector3(0, 0, 1), angle), mid);
      compound->addChildShape(t, box.get());
      parts.push_back(std::move(box));
    }
  }
  if (compound->getNumChildShapes() == 0) return nullptr;
  compound->buildTree();
  surface.points.clear();
  surface.sorted = true;
  for (size_t i = 0; i < profile.size(); ++i) {
    surface.points.emplace_back(profile[i].x * s.x, profile[i].y * s.y, 0);
    if (i > 0 && profile[i].x < profile[i - 1].x) surface.sorted = false;
  }
  surface.zMin = zMin;
  surface.zMax = zMax;
  return compound;
}

bool GroundSurface::ray(const btTransform& t, const btVector3& from, const btVector3& to,
                        btScalar& fraction, btVector3& point, btVector3& normal) const {
  btVector3 f = t.invXform(from), e = t.invXform(to);
  btVector3 d = e - f;
  btScalar xlo = std::min(f.x(), e.x()), xhi = std::max(f.x(), e.x());
  const auto& p = points;
  size_t first = 0;
  if (sorted) {
    auto it = std::lower_bound(p.begin(), p.end(), xlo,
                               [](const btVector3& v, btScalar x) { return v.x() < x; });
    first = it == p.begin() ? 0 : static_cast<size_t>(it - p.begin()) - 1;
  }
  bool found = false;
  for (size_t i = first; i + 1 < p.size(); ++i) {
    const btVector3& a = p[i];
    const btVector3& b = p[i + 1];
    if (sorted && a.x() > xhi) break;
    btVector3 s = b - a;
    // The surface faces up (left of a to b); only rays coming down through it count.
    btVector3 n(-s.y(), s.x(), 0);
    btScalar denom = d.x() * s.y() - d.y() * s.x();
    if (n.dot(d) >= 0 || std::fabs(denom) < btScalar(1e-12)) continue;
    btVector3 w = a - f;
    btScalar tr = (w.x() * s.y() - w.y() * s.x()) / denom;
    btScalar ts = (w.x() * d.y() - w.y() * d.x()) / denom;
    if (tr < 0 || tr > 1 || ts < 0 || ts > 1 || tr >= fraction) continue;
    btScalar z = f.z() + d.z() * tr;
    if (z < zMin || z > zMax) continue;
    fraction = tr;
    point = t(f + d * tr);
    normal = t.getBasis() * n.normalized();
    found = true;
  }
  return found;
}

namespace {

void buildMesh(MeshCollider& m, ColliderImpl& impl, Vec3 s) {
  size_t nv = m.vertices.size();
  size_t nt = m.indices.size() / 3;
  for (uint32_t i : m.indices)
    if (i >= nv) {
      devlog::write("MeshCollider on " + m.gameObject().name() + ": index out of range");
      return;
    }
  if (nt == 0) return;
  impl.meshVertices.resize(nv * 3);
  for (size_t i = 0; i < nv; ++i) {
    impl.meshVertices[i * 3] = m.vertices[i].x * s.x;
    impl.meshVertices[i * 3 + 1] = m.vertices[i].y * s.y;
    impl.meshVertices[i * 3 + 2] = m.vertices[i].z * s.z;
  }
  impl.meshIndices.assign(m.indices.begin(), m.indices.begin() + static_cast<long>(nt * 3));
  impl.meshArray = std::make_unique<btTriangleIndexVertexArray>(
      static_cast<int>(nt), impl.meshIndices.data(), static_cast<int>(3 * sizeof(int)),
      static_cast<int>(nv), impl.meshVertices.data(), static_cast<int>(3 * sizeof(btScalar)));
  impl.shape = std::make_unique<btBvhTriangleMeshShape>(impl.meshArray.get(), true);
}

}  // namespace

bool buildColliderShape(Collider& c, bool forMovingBody) {
  ColliderImpl& impl = *c.impl();
  impl.shape.reset();
  impl.parts.clear();
  impl.meshArray.reset();
  impl.meshVertices.clear();
  impl.meshIndices.clear();
  impl.surface = GroundSurface{};
  Vec3 s = absScale(c.gameObject());
  if (auto* b = dynamic_cast<BoxCollider*>(&c)) {
    Vec3 h = scale(b->size, s) * 0.5f;
    impl.shape = std::make_unique<btBoxShape>(
        btVector3(std::max(h.x, 0.001f), std::max(h.y, 0.001f), std::max(h.z, 0.001f)));
  } else if (auto* sp = dynamic_cast<SphereCollider*>(&c)) {
    impl.shape = std::make_unique<btSphereShape>(std::max(sp->radius * maxOf(s), 0.001f));
  } else if (auto* cap = dynamic_cast<CapsuleCollider*>(&c)) {
    float r = std::max(cap->radius * std::max(s.x, s.z), 0.001f);
    float h = cap->height * s.y;
    impl.shape = std::make_unique<btCapsuleShape>(r, std::max(h - 2 * r, 0.0f));
  } else if (auto* hull = dynamic_cast<ConvexHullCollider*>(&c)) {
    if (hull->points.size() < 4) {
      devlog::write("ConvexHullCollider on " + c.gameObject().name() + ": fewer than 4 points");
      return false;
    }
    auto shape = std::make_unique<btConvexHullShape>();
    for (Vec3 p : hull->points) shape->addPoint(toBt(scale(p, s)), false);
    // Bullet pads a hull by its margin; keep the pad thin so the hull stands
    // where its points are.
    shape->setMargin(0.005f);
    shape->recalcLocalAabb();
    impl.shape = std::move(shape);
  } else if (auto* mesh = dynamic_cast<MeshCollider*>(&c)) {
    if (forMovingBody) {
      devlog::write("MeshCollider on " + c.gameObject().name() + " is static only; ignored");
      return false;
    }
    buildMesh(*mesh, impl, s);
  } else if (auto* g = dynamic_cast<GroundProfileCollider*>(&c)) {
    if (forMovingBody) {
      devlog::write("GroundProfileCollider on " + c.gameObject().name() +
                    " is static only; ignored");
      return false;
    }
    impl.shape =
        makeGroundShape(g->profile, s, g->zMin, g->zMax, g->depth, impl.parts, impl.surface);
  }
  return impl.shape != nullptr;
}

}  // namespace eng
