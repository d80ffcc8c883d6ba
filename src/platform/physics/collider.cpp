#include "platform/physics/collider.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>

#include <algorithm>
#include <cmath>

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

// One oriented box per segment, its top face on the segment: box-box contacts
// are Bullet's fastest pair, far cheaper than boxes against triangles.
void buildGround(GroundProfileCollider& g, ColliderImpl& impl, Vec3 s) {
  auto compound = std::make_unique<btCompoundShape>(true, static_cast<int>(g.profile.size()));
  float zMin = g.zMin * s.z, zMax = g.zMax * s.z;
  float depth = std::max(g.depth * s.y, 0.05f);
  for (size_t i = 0; i + 1 < g.profile.size(); ++i) {
    btVector3 a(g.profile[i].x * s.x, g.profile[i].y * s.y, 0);
    btVector3 b(g.profile[i + 1].x * s.x, g.profile[i + 1].y * s.y, 0);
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
      impl.parts.push_back(std::move(box));
    }
  }
  if (compound->getNumChildShapes() == 0) return;
  // Pieces are added in course order, which leaves the tree deep and
  // lopsided; rebuild it balanced for contact and ray searches.
  compound->getDynamicAabbTree()->optimizeTopDown();
  impl.shape = std::move(compound);
  impl.surfaceSorted = true;
  for (size_t i = 0; i < g.profile.size(); ++i) {
    impl.surface.emplace_back(g.profile[i].x * s.x, g.profile[i].y * s.y, 0);
    if (i > 0 && g.profile[i].x < g.profile[i - 1].x) impl.surfaceSorted = false;
  }
  impl.zMin = zMin;
  impl.zMax = zMax;
}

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
  impl.surface.clear();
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
    buildGround(*g, impl, s);
  }
  return impl.shape != nullptr;
}

}  // namespace eng
