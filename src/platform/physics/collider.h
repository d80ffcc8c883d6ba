#pragma once
// Colliders live on objects. A collider belongs to the nearest RigidBody on
// its object or an ancestor; without one it is static.
#include <memory>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/math.h"

namespace eng {

struct ColliderImpl;

class Collider : public Component {
 public:
  ~Collider() override;
  bool isTrigger = false;
  // Surface friction of this collider (0..~1.5); -1 uses the body's.
  float friction = -1;
  Vec3 center;  // local offset
  ColliderImpl* impl() const { return impl_.get(); }
  void OnEnable() override;
  void OnDisable() override;

 protected:
  Collider();
  std::unique_ptr<ColliderImpl> impl_;
  friend class PhysicsWorld;
};

class BoxCollider : public Collider {
 public:
  Vec3 size{1, 1, 1};  // full extents, local units
};

class SphereCollider : public Collider {
 public:
  float radius = 0.5f;
};

class CapsuleCollider : public Collider {
 public:
  float radius = 0.5f;
  float height = 2;  // end to end, along local y
};

class ConvexHullCollider : public Collider {
 public:
  std::vector<Vec3> points;
};

// Static triangle mesh (no body may own it).
class MeshCollider : public Collider {
 public:
  std::vector<Vec3> vertices;
  std::vector<uint32_t> indices;
};

// Course ground: a profile of (x, y) points along world x, extruded over
// z in [zMin, zMax] as convex segments. Static.
class GroundProfileCollider : public Collider {
 public:
  std::vector<Vec2> profile;
  float zMin = -3, zMax = 3;
  float depth = 5;  // how far each segment reaches below the surface
};

}  // namespace eng
