// The Bullet world behind PhysicsWorld: components register with it, sync
// makes their Bullet objects, each step is wrapped by pose writes both ways,
// and rays and engine modules query it. Contact delivery, the step's last
// act, lives in contact_delivery.cpp.
//
// Sections, in order (each opens with a banner of the same name):
//   settings                  solver and friction numbers, small helpers
//   world setup               combining rules, broadphase, solver, room
//   registration              contact records, adding and removing components
//   building Bullet objects   owners, static colliders, bodies and compounds
//   stepping                  poses and constraint masks before and after a step
//   rays against ground profiles
//   actions                   raycast vehicles bound to one body
//   the system                PhysicsWorld: install, gravity, step, raycast
//   engine-side access        Bullet handles for engine modules
#include "platform/physics/physics_world.h"

#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <string>

#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/physics/bullet_bridge.h"
#include "platform/physics/contact_points.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace eng {

// --- settings ------------------------------------------------------------------------------------

namespace {

constexpr float kStaticFriction = 0.6f;
// Six passes hold a three-high load on a moving bed; Bullet's ten cost a
// third more for nothing a player sees.
constexpr int kSolverIterations = 6;

template <class T>
void insertById(std::vector<T*>& v, T* item) {
  auto id = item->impl()->id;
  auto it =
      std::lower_bound(v.begin(), v.end(), id, [](T* a, uint32_t i) { return a->impl()->id < i; });
  v.insert(it, item);
}

btTransform poseOf(Vec3 p, Quat q) { return btTransform(toBt(q).normalized(), toBt(p)); }

}  // namespace

// --- world setup ---------------------------------------------------------------------------------

// Sweep and prune: the load rides along with the truck, so the sorted order
// of bounds hardly changes from step to step, where a tree refits and re-pairs
// every moving leaf. Bounds far past any course only clamp; rays test the few
// objects one by one, so no tree is kept for them.
namespace {
// Bullet zeroes every block it takes, touching each page; calloc gives the
// same zeros, and a large block (the broadphase's handles) as fresh
// pages the kernel clears only when first used. The layout is Bullet's own
// (the block's start just before the aligned address), so a block from
// either allocator is freed by either.
void* callocAligned(size_t size, int alignment) {
  const size_t align = static_cast<size_t>(alignment);
  char* real = static_cast<char*>(std::calloc(1, size + sizeof(void*) + align - 1));
  if (!real) return nullptr;
  void* ret = btAlignPointer(real + sizeof(void*), align);
  static_cast<void**>(ret)[-1] = real;
  return ret;
}
void freeAligned(void* p) {
  if (p) std::free(static_cast<void**>(p)[-1]);
}
}  // namespace

BulletMemory::BulletMemory() { btAlignedAllocSetCustomAligned(callocAligned, freeAligned); }

std::unique_ptr<btBroadphaseInterface> makeBroadphase() {
  struct Sweep : BoundsSweep {
    // Bullet's setAabb, flattened so its sorts run inline, and with each
    // sort entered only when its first step would move the edge: a refresh
    // often moves an edge by less than the gap to the next. A bound equal to
    // the one stored already sits quantized in its edge (a side-on course
    // moves nothing in depth, a resting body nothing at all), so it is
    // neither quantized again nor sorted.
    [[gnu::flatten]] void setAabb(btBroadphaseProxy* proxy, const btVector3& lo,
                                  const btVector3& hi, btDispatcher* d) override {
      Handle* h = static_cast<Handle*>(proxy);
      const btVector3 oldLo = h->m_aabbMin, oldHi = h->m_aabbMax;
      h->m_aabbMin = lo;
      h->m_aabbMax = hi;
      const btVector3 vlo = (lo - m_worldAabbMin) * m_quantize;
      const btVector3 vhi = (hi - m_worldAabbMin) * m_quantize;
      const unsigned int movedLo = movedLanes(lo, oldLo), movedHi = movedLanes(hi, oldHi);
      for (unsigned int left = movedLo | movedHi; left; left &= left - 1) {
        const int axis = std::countr_zero(left);
        const bool moveLo = movedLo >> axis & 1, moveHi = movedHi >> axis & 1;
        Edge* edges = m_pEdges[axis];
        const unsigned int emin = h->m_minEdges[axis], emax = h->m_maxEdges[axis];
        int dmin = 0, dmax = 0;
        if (moveLo) {
          const unsigned int q = quantizeInline(vlo[axis], 0);
          dmin = static_cast<int>(q) - static_cast<int>(edges[emin].m_pos);
          edges[emin].m_pos = q;
        }
        if (moveHi) {
          const unsigned int q = quantizeInline(vhi[axis], 1);
          dmax = static_cast<int>(q) - static_cast<int>(edges[emax].m_pos);
          edges[emax].m_pos = q;
        }
        if (dmin < 0 && edges[emin].m_pos < edges[emin - 1].m_pos) sortMinDown(axis, emin, d, true);
        if (dmax > 0 && edges[emax + 1].m_handle && edges[emax].m_pos >= edges[emax + 1].m_pos)
          sortMaxUp(axis, emax, d, true);
        if (dmin > 0 && edges[emin + 1].m_handle && edges[emin].m_pos >= edges[emin + 1].m_pos)
          sortMinUp(axis, emin, d, true);
        if (dmax < 0 && edges[emax].m_pos < edges[emax - 1].m_pos) sortMaxDown(axis, emax, d, true);
      }
      if (m_raycastAccelerator) m_raycastAccelerator->setAabb(h->m_dbvtProxy, lo, hi, d);
    }
    // Bit a set where lane a of the two differs (a NaN differs from itself).
    static unsigned int movedLanes(const btVector3& a, const btVector3& b) {
#if defined(__SSE2__)
      return static_cast<unsigned int>(_mm_movemask_ps(
                 _mm_cmpneq_ps(_mm_loadu_ps(a.m_floats), _mm_loadu_ps(b.m_floats)))) &
             7u;
#else
      return (a[0] != b[0] ? 1u : 0u) | (a[1] != b[1] ? 2u : 0u) | (a[2] != b[2] ? 4u : 0u);
#endif
    }
    // One lane of Bullet's quantize, given the lane of (point - world min) * scale.
    unsigned int quantizeInline(btScalar x, int isMax) const {
      const auto max = static_cast<unsigned int>(isMax);
      const unsigned int sentinel = m_handleSentinel, mask = m_bpHandleMask;
      if (x <= 0) return max;
      if (x >= static_cast<btScalar>(sentinel)) return (sentinel & mask) | max;
      return (static_cast<unsigned int>(x) & mask) | max;
    }
  };
  return std::make_unique<Sweep>();
}

void tuneSolver(btDiscreteDynamicsWorld& w) {
  // The combining rules (contact_points.h), which its inline points assume.
  gCalculateCombinedFrictionCallback = meanFriction;
  gCalculateCombinedRestitutionCallback = maxRestitution;
  btContactSolverInfo& info = w.getSolverInfo();
  info.m_numIterations = kSolverIterations;
}

PhysicsWorldImpl::PhysicsWorldImpl() {
  world.setGravity(btVector3(0, -9.81f, 0));
  usePlanarBoxContacts(dispatcher, config);
  tuneSolver(world);
}

bool PhysicsWorldImpl::hasRoom() {
  if (world.getNumCollisionObjects() < kMaxWorldObjects) return true;
  if (!fullLogged)
    devlog::write("Physics: more than " + std::to_string(kMaxWorldObjects) +
                  " bodies and colliders; the rest are left out of the world");
  fullLogged = true;
  return false;
}

PhysicsWorldImpl::~PhysicsWorldImpl() {
  for (auto& a : actions) world.removeAction(a.action);
  actions.clear();
  for (RigidBody* rb : bodies) {
    removeFromWorld(*rb);
    rb->impl()->world = nullptr;
  }
  for (Collider* c : colliders) {
    removeStatic(*c);
    c->impl()->world = nullptr;
  }
}

// --- registration --------------------------------------------------------------------------------

int PhysicsWorldImpl::newRecord() {
  int r;
  if (!freeRecords.empty()) {
    r = freeRecords.back();
    freeRecords.pop_back();
  } else {
    r = static_cast<int>(records.size());
    records.emplace_back();
  }
  records[r] = ContactRecord{};
  records[r].used = true;
  ++recordsVersion;
  return r;
}

void PhysicsWorldImpl::freeRecord(int& r) {
  if (r < 0) return;
  records[r] = ContactRecord{};
  ++recordsVersion;
  freeRecords.push_back(r);
  r = -1;
}

void PhysicsWorldImpl::addBody(RigidBody& rb) {
  RigidBodyImpl& bi = *rb.impl();
  if (bi.world == this) return;
  if (bi.id == 0) bi.id = nextId++;
  bi.world = this;
  bi.shapeDirty = true;
  insertById(bodies, &rb);
  bi.slot = static_cast<uint32_t>(poses.size());
  BodyPoses& bp = poses.emplace_back();
  bp.body = &rb;
  bp.impl = &bi;
  bp.object = &rb.gameObject();
  dirty = true;
}

void PhysicsWorldImpl::removeBody(RigidBody& rb) {
  RigidBodyImpl& bi = *rb.impl();
  if (bi.world != this) return;
  removeFromWorld(rb);
  for (size_t i = 0; i < actions.size();) {
    if (actions[i].body == bi.body.get()) {
      world.removeAction(actions[i].action);
      actions.erase(actions.begin() + static_cast<long>(i));
    } else {
      ++i;
    }
  }
  bi.body.reset();
  bi.compound.reset();
  bi.shape = nullptr;
  freeRecord(bi.record);
  bi.pendingVelocity = bi.pendingAngular = bi.pendingForce = Vec3{};
  bi.appliedMask = 0;
  std::erase(bodies, &rb);
  if (bi.slot + 1 != poses.size()) {
    poses[bi.slot] = poses.back();
    poses[bi.slot].impl->slot = bi.slot;
  }
  poses.pop_back();
  bi.world = nullptr;
  // Its colliders look for a new owner (or become static) at the next sync.
  for (Collider* c : colliders) {
    ColliderImpl& ci = *c->impl();
    if (ci.ownerKnown && ci.owner == &rb) {
      ci.owner = nullptr;
      ci.ownerKnown = false;
      ci.shape.reset();
      ci.parts.clear();
    }
  }
  dirty = true;
}

void PhysicsWorldImpl::addCollider(Collider& c) {
  ColliderImpl& ci = *c.impl();
  if (ci.world == this) return;
  if (ci.id == 0) ci.id = nextId++;
  ci.world = this;
  ci.owner = nullptr;
  ci.ownerKnown = false;
  insertById(colliders, &c);
  dirty = true;
}

void PhysicsWorldImpl::removeCollider(Collider& c) {
  ColliderImpl& ci = *c.impl();
  if (ci.world != this) return;
  std::erase(colliders, &c);
  RigidBody* owner = ci.ownerKnown ? ci.owner : nullptr;
  if (ci.ownerKnown && !owner) removeStatic(c);
  ci.world = nullptr;
  ci.owner = nullptr;
  ci.ownerKnown = false;
  // The owner's compound points at this collider's shape: rebuild it before
  // the shape goes.
  if (owner && owner->impl()->world == this) rebuildBody(*owner);
  ci.shape.reset();
  ci.parts.clear();
}

// --- building Bullet objects ---------------------------------------------------------------------

static RigidBody* findOwner(const Collider& c, const PhysicsWorldImpl* w) {
  for (const GameObject* o = &c.gameObject(); o; o = o->parent()) {
    for (auto& comp : o->components())
      if (auto* rb = dynamic_cast<RigidBody*>(comp.get()))
        if (rb->impl()->world == w) return rb;
  }
  return nullptr;
}

void PhysicsWorldImpl::sync() {
  if (!dirty) return;
  dirty = false;
  for (Collider* c : colliders) {
    ColliderImpl& ci = *c->impl();
    RigidBody* owner = findOwner(*c, this);
    if (ci.ownerKnown && owner == ci.owner) continue;
    if (ci.ownerKnown) {
      if (ci.owner) {
        ci.owner->impl()->shapeDirty = true;
      } else {
        removeStatic(*c);
      }
    }
    ci.owner = owner;
    ci.ownerKnown = true;
    if (owner) {
      owner->impl()->shapeDirty = true;
    } else {
      placeStatic(*c);
    }
  }
  for (RigidBody* rb : bodies)
    if (rb->impl()->shapeDirty) rebuildBody(*rb);
}

void PhysicsWorldImpl::placeStatic(Collider& c) {
  ColliderImpl& ci = *c.impl();
  if (!hasRoom() || !buildColliderShape(c, false)) return;
  GameObject& o = c.gameObject();
  ci.record = newRecord();
  ContactRecord& r = records[ci.record];
  r.parts.push_back({ci.id, o.handle()});
  ++recordsVersion;
  ci.fixed = std::make_unique<btRigidBody>(0, nullptr, ci.shape.get());
  ci.placedPos = o.position();
  ci.placedRot = o.rotation();
  ci.fixed->setWorldTransform(poseOf(o.transformPoint(c.center), ci.placedRot));
  ci.fixed->setFriction(c.friction >= 0 ? c.friction : kStaticFriction);
  if (c.isTrigger)
    ci.fixed->setCollisionFlags(ci.fixed->getCollisionFlags() |
                                btCollisionObject::CF_NO_CONTACT_RESPONSE);
  ci.fixed->setUserIndex(ci.record);
  world.addRigidBody(ci.fixed.get());
  placed.push_back(&c);
  rayIndexDirty = true;
  if (!ci.surface.empty() && !c.isTrigger) {
    r.ground = true;
    grounds.push_back(&c);
  }
}

void PhysicsWorldImpl::removeStatic(Collider& c) {
  ColliderImpl& ci = *c.impl();
  std::erase(grounds, &c);
  if (ci.fixed) {
    world.removeRigidBody(ci.fixed.get());
    ci.fixed.reset();
    std::erase(placed, &c);
    rayIndexDirty = true;
  }
  freeRecord(ci.record);
}

void PhysicsWorldImpl::removeFromWorld(RigidBody& rb) {
  RigidBodyImpl& bi = *rb.impl();
  if (!bi.inWorld) return;
  for (auto& a : actions)
    if (a.body == bi.body.get()) world.removeAction(a.action);
  world.removeRigidBody(bi.body.get());
  bi.inWorld = false;
  posesOf(rb).bullet = nullptr;
  if (bi.inWorldKinematic) --kinematicInWorld;
  bi.inWorldKinematic = false;
}

void PhysicsWorldImpl::addToWorld(RigidBody& rb) {
  RigidBodyImpl& bi = *rb.impl();
  btRigidBody* b = bi.body.get();
  if (!b || bi.inWorld || !hasRoom()) return;
  bool kin = rb.isKinematic();
  int flags = b->getCollisionFlags();
  flags = kin ? (flags | btCollisionObject::CF_KINEMATIC_OBJECT)
              : (flags & ~btCollisionObject::CF_KINEMATIC_OBJECT);
  b->setCollisionFlags(flags);
  btVector3 inertia(0, 0, 0);
  float m = kin ? 0.0f : rb.mass();
  if (m > 0) bi.shape->calculateLocalInertia(m, inertia);
  b->setMassProps(m, inertia);
  b->setDamping(rb.linearDamping(), rb.angularDamping());
  b->setRestitution(rb.restitution());
  if (rb.useGravity()) {
    b->setFlags(b->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
  } else {
    b->setFlags(b->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    b->setGravity(btVector3(0, 0, 0));
  }
  b->forceActivationState(kin || rb.neverSleep() ? DISABLE_DEACTIVATION : ACTIVE_TAG);
  // No gyroscopic term: in-plane bodies gain nothing from it.
  b->setFlags(b->getFlags() & ~BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY);
  b->setDeactivationTime(0);
  bool collides = bi.shape != bi.empty.get();
  if (collides) {
    world.addRigidBody(b);
  } else {
    world.addRigidBody(b, 0, 0);  // no colliders: it falls, but touches nothing
  }
  if (!rb.useGravity()) b->setGravity(btVector3(0, 0, 0));
  b->updateInertiaTensor();
  bi.inWorld = true;
  bi.inWorldKinematic = kin;
  posesOf(rb).bullet = kin ? nullptr : b;
  bi.exact = false;
  if (kin) ++kinematicInWorld;
  if (bi.record >= 0) {
    records[bi.record].dynamic = !kin;
    ++recordsVersion;
  }
  for (auto& a : actions)
    if (a.body == b) world.addAction(a.action);
}

void PhysicsWorldImpl::rebuildBody(RigidBody& rb) {
  RigidBodyImpl& bi = *rb.impl();
  bi.shapeDirty = false;
  removeFromWorld(rb);
  GameObject& bo = rb.gameObject();
  Vec3 bp = bo.position();
  Quat bq = bo.rotation().normalized();
  Quat inv = bq.inverse();

  std::vector<Collider*> own;
  for (Collider* c : colliders) {
    ColliderImpl& ci = *c->impl();
    if (ci.ownerKnown && ci.owner == &rb && buildColliderShape(*c, true)) own.push_back(c);
  }
  if (bi.record < 0) bi.record = newRecord();
  ContactRecord& r = records[bi.record];
  r.parts.clear();
  r.liveEpoch = 0;
  ++recordsVersion;
  r.bodyObject = bo.handle();
  r.body = Ref<RigidBody>(&rb);
  r.dynamic = !rb.isKinematic();

  std::unique_ptr<btCompoundShape> compound;
  btCollisionShape* shape = nullptr;
  bool allTriggers = !own.empty();
  float friction = rb.friction();
  if (own.size() == 1 && &own[0]->gameObject() == &bo && own[0]->center == Vec3{}) {
    shape = own[0]->impl()->shape.get();
  } else if (!own.empty()) {
    // A handful of children is cheaper to scan than to keep in a tree.
    compound = std::make_unique<btCompoundShape>(own.size() > 8, static_cast<int>(own.size()));
    for (Collider* c : own) {
      GameObject& co = c->gameObject();
      Vec3 rel = inv * (co.transformPoint(c->center) - bp);
      Quat relRot = (inv * co.rotation()).normalized();
      compound->addChildShape(poseOf(rel, relRot), c->impl()->shape.get());
    }
    shape = compound.get();
  }
  for (Collider* c : own) {
    r.parts.push_back({c->impl()->id, c->gameObject().handle()});
    allTriggers = allTriggers && c->isTrigger;
  }
  if (own.size() == 1 && own[0]->friction >= 0) friction = own[0]->friction;
  if (!shape) {
    if (!bi.empty) bi.empty = std::make_unique<btSphereShape>(0.25f);
    shape = bi.empty.get();
  }

  if (!bi.body) {
    btRigidBody::btRigidBodyConstructionInfo info(rb.isKinematic() ? 0 : rb.mass(), nullptr, shape);
    bi.body = std::make_unique<btRigidBody>(info);
    bi.body->setWorldTransform(poseOf(bp, bq));
    bi.body->setInterpolationWorldTransform(bi.body->getWorldTransform());
    if (!rb.isKinematic()) {
      bi.body->setLinearVelocity(toBt(bi.pendingVelocity));
      bi.body->setAngularVelocity(toBt(bi.pendingAngular));
    }
  } else {
    bi.body->setCollisionShape(shape);
    bi.body->setWorldTransform(poseOf(bp, bq));
  }
  bi.compound = std::move(compound);
  bi.shape = shape;
  int flags = bi.body->getCollisionFlags();
  flags = allTriggers ? (flags | btCollisionObject::CF_NO_CONTACT_RESPONSE)
                      : (flags & ~btCollisionObject::CF_NO_CONTACT_RESPONSE);
  bi.body->setCollisionFlags(flags);
  bi.body->setFriction(friction);
  bi.body->setUserIndex(bi.record);
  addToWorld(rb);
  if (bi.pendingForce != Vec3{} && !rb.isKinematic())
    bi.body->applyCentralForce(toBt(bi.pendingForce));
  bi.pendingVelocity = bi.pendingAngular = bi.pendingForce = Vec3{};
  BodyPoses& shown = posesOf(rb);
  shown.lastPos = bo.position();
  shown.lastRot = bo.rotation();
  shown.poseVersion = bo.poseVersion();
  shown.holdAt(shown.lastPos, shown.lastRot);
}

// --- stepping ------------------------------------------------------------------------------------

namespace {

// Rotation bits freeze turning about the body's own axes; Bullet's angular
// factor works in world axes, so it is refreshed from the pose every step.
btVector3 freeAxisFactor(int mask, const btMatrix3x3& basis) {
  btVector3 f(0, 0, 0);
  for (int i = 0; i < 3; ++i) {
    if (mask & (kFreezeRotationX << i)) continue;
    btVector3 a = basis.getColumn(i);
    f += a * a;
  }
  // A body held to the plane leaves crumbs of 1e-8 on the frozen axes; they
  // move nothing a player sees, and as exact zeros they cost the solver no
  // denormal arithmetic.
  auto clean = [](btScalar v) {
    return v < btScalar(1e-6) ? btScalar(0) : std::min(v, btScalar(1));
  };
  return {clean(f.x()), clean(f.y()), clean(f.z())};
}

btVector3 projectAngular(int mask, const btMatrix3x3& basis, const btVector3& w) {
  btVector3 out(0, 0, 0);
  for (int i = 0; i < 3; ++i) {
    if (mask & (kFreezeRotationX << i)) continue;
    btVector3 a = basis.getColumn(i);
    out += a * a.dot(w);
  }
  return out;
}

btVector3 linearFactor(int mask) {
  return {mask & kFreezePositionX ? btScalar(0) : btScalar(1),
          mask & kFreezePositionY ? btScalar(0) : btScalar(1),
          mask & kFreezePositionZ ? btScalar(0) : btScalar(1)};
}

constexpr int kPositionBits = kFreezePositionX | kFreezePositionY | kFreezePositionZ;
constexpr int kRotationBits = kFreezeRotationX | kFreezeRotationY | kFreezeRotationZ;

}  // namespace

void PhysicsWorldImpl::beforeStep() {
  // Each body's work touches that body alone: the order does not matter.
  for (BodyPoses& bp : poses) {
    RigidBodyImpl& bi = *bp.impl;
    btRigidBody* b = bi.inWorld ? bi.body.get() : nullptr;
    if (!b) continue;
    RigidBody* rb = bp.body;
    GameObject& o = *bp.object;
    bool kin = rb->isKinematic();
    // Its pose untouched since physics wrote it, there is nothing to compare.
    if (o.poseVersion() != bp.poseVersion || (o.parent() && !o.worldSpace())) {
      Vec3 p = o.position();
      Quat q = o.rotation();
      if (p != bp.lastPos || q != bp.lastRot) {
        // Moved by the game: a teleport for a dynamic body, a move for a kinematic one.
        btTransform t = poseOf(p, q);
        b->setWorldTransform(t);
        if (!kin) {
          b->setInterpolationWorldTransform(t);
          b->activate(true);
        }
        bp.lastPos = p;
        bp.lastRot = q;
        bp.holdAt(p, q);
        bi.anchor = t.getOrigin();
        bi.exact = false;
      }
      bp.poseVersion = o.poseVersion();
    }
    if (kin) continue;
    int mask = rb->constraints();
    if (bi.exact && mask == bi.appliedMask) continue;
    if (mask != bi.appliedMask) {
      int newPos = (mask & ~bi.appliedMask) & kPositionBits;
      if (newPos) bi.anchor = b->getWorldTransform().getOrigin();
      b->setLinearFactor(linearFactor(mask));
      if (!(mask & kRotationBits)) b->setAngularFactor(btVector3(1, 1, 1));
      bi.appliedMask = mask;
      b->activate(true);
    }
    if (mask & kPositionBits) b->setLinearVelocity(b->getLinearVelocity() * linearFactor(mask));
    bi.exact = true;
    if (mask & kRotationBits) {
      const btMatrix3x3& basis = b->getWorldTransform().getBasis();
      btVector3 f = freeAxisFactor(mask, basis);
      b->setAngularFactor(f);
      b->setAngularVelocity(projectAngular(mask, basis, b->getAngularVelocity()));
      // A body that may turn about one world axis at most (a box in the
      // course plane) keeps that axis: Bullet's factors then hold the mask by
      // themselves until the game writes a velocity or moves the body.
      auto unit = [](btScalar v) { return v == 0 || v == 1; };
      bool oneFree = std::popcount(static_cast<unsigned>(mask & kRotationBits)) >= 2;
      bi.exact = oneFree && unit(f.x()) && unit(f.y()) && unit(f.z());
    }
  }
  // Only static colliders: the bulk of them, on moving bodies, are not looked at.
  const uint64_t hierarchy = scene->hierarchyVersion();
  for (Collider* c : placed) {
    ColliderImpl& ci = *c->impl();
    GameObject& o = c->gameObject();
    // Nothing above or at it set since the last look: its world pose stands.
    const uint64_t chain = o.chainPoseVersion();
    if (chain == ci.placedChain && hierarchy == ci.placedHierarchy) continue;
    ci.placedChain = chain;
    ci.placedHierarchy = hierarchy;
    Vec3 p = o.position();
    Quat q = o.rotation();
    if (p == ci.placedPos && q == ci.placedRot) continue;
    ci.placedPos = p;
    ci.placedRot = q;
    ci.fixed->setWorldTransform(poseOf(o.transformPoint(c->center), q));
    world.updateSingleAabb(ci.fixed.get());
    rayIndexDirty = true;
  }
}

namespace {

// Physics puts the object at lastPos/lastRot and notes what it gave: any
// other pose the object has next is the game's. False when the object holds
// it as its own arithmetic gives it (lastPos/lastRot are then read back).
[[gnu::always_inline]] inline bool show(BodyPoses& bp) {
  GameObject& o = *bp.object;
  const bool exact = !o.parent() || o.worldSpace();
  if (exact) {
    // Its local pose is its world pose (every moving body's object is so).
    o.setLocalPosition(bp.lastPos);
    o.setLocalRotation(bp.lastRot);
  } else {
    o.setPose(bp.lastPos, bp.lastRot);
    bp.lastPos = o.position();
    bp.lastRot = o.rotation();
  }
  bp.poseVersion = o.poseVersion();
  return exact;
}

#if defined(__SSE2__)
static_assert(offsetof(BodyPoses, lastPos) % 16 == 0 && offsetof(BodyPoses, lastRot) % 16 == 0 &&
              offsetof(BodyPoses, stepPos) % 16 == 0 && offsetof(BodyPoses, stepRot) % 16 == 0 &&
              offsetof(BodyPoses, prevPos) % 16 == 0 && offsetof(BodyPoses, prevRot) % 16 == 0);
// A position with its pad lane, or a rotation, of a BodyPoses (which keeps
// both aligned).
inline __m128 load(const Vec3& v) { return _mm_load_ps(&v.x); }
inline __m128 load(const Quat& q) { return _mm_load_ps(&q.x); }
// x + y + z + w, added in that order as a scalar sum adds them.
inline __m128 sum4(__m128 v) {
  __m128 s = _mm_add_ss(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)));
  s = _mm_add_ss(s, _mm_movehl_ps(v, v));
  return _mm_add_ss(s, _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3)));
}
#endif

// Two poses of one BodyPoses equal, as == compares them.
inline bool samePose(const Vec3& p, const Quat& q, const Vec3& p2, const Quat& q2) {
#if defined(__SSE2__)
  return (_mm_movemask_ps(_mm_cmpeq_ps(load(p), load(p2))) & 7) == 7 &&
         _mm_movemask_ps(_mm_cmpeq_ps(load(q), load(q2))) == 0xf;
#else
  return p == p2 && q == q2;
#endif
}

// The pose a frame shows between the body's last two steps, into lastPos and
// lastRot: the step before at blend 0, else lerp and nlerpUnit at t (blend
// clamped; r = 1 - t) to the bit, four lanes at a time where the machine has
// them. False, with nothing written, when the object shows that pose already.
inline bool blendSteps(BodyPoses& bp, float blend, float t, float r) {
#if defined(__SSE2__)
  __m128 pv = load(bp.prevPos), qv = load(bp.prevRot);
  if (blend > 0) {
    pv = _mm_add_ps(pv, _mm_mul_ps(_mm_sub_ps(load(bp.stepPos), pv), _mm_set1_ps(t)));
    const __m128 qb = load(bp.stepRot);
    if (_mm_movemask_ps(_mm_cmpeq_ps(qv, qb)) != 0xf) {
      const float s = _mm_cvtss_f32(sum4(_mm_mul_ps(qv, qb))) < 0 ? -t : t;
      qv = _mm_add_ps(_mm_mul_ps(qv, _mm_set1_ps(r)), _mm_mul_ps(qb, _mm_set1_ps(s)));
      const __m128 k = _mm_div_ss(_mm_set_ss(1), _mm_sqrt_ss(sum4(_mm_mul_ps(qv, qv))));
      qv = _mm_mul_ps(qv, _mm_shuffle_ps(k, k, 0));
    }
  }
  if ((_mm_movemask_ps(_mm_cmpeq_ps(pv, load(bp.lastPos))) & 7) == 7 &&
      _mm_movemask_ps(_mm_cmpeq_ps(qv, load(bp.lastRot))) == 0xf)
    return false;
  _mm_store_ps(&bp.lastPos.x, pv);
  _mm_store_ps(&bp.lastRot.x, qv);
  return true;
#else
  Vec3 p = bp.prevPos;
  Quat q = bp.prevRot;
  if (blend > 0) {
    p = p + (bp.stepPos - p) * t;
    if (q != bp.stepRot) q = nlerpUnit(q, bp.stepRot, t, r);
  }
  if (p == bp.lastPos && q == bp.lastRot) return false;
  bp.lastPos = p;
  bp.lastRot = q;
  return true;
#endif
}

}  // namespace

// Flattened: Bullet's basis-to-quaternion, which the compiler would otherwise
// call out of line, is the largest part of a body's work here.
[[gnu::flatten]] void PhysicsWorldImpl::afterStep() {
  for (BodyPoses& bp : poses) {
    btRigidBody* b = bp.bullet;
    if (!b) continue;
    // A sleeping body stays where it fell asleep; a game move wakes it first.
    if (!b->isActive()) {
      if (bp.restWritten) {
        bp.prevPos = bp.stepPos;
        bp.prevRot = bp.stepRot;
        bp.still = samePose(bp.prevPos, bp.prevRot, bp.stepPos, bp.stepRot);
        continue;
      }
      bp.restWritten = true;
    } else {
      bp.restWritten = false;
    }
    btTransform& t = b->getWorldTransform();
    RigidBodyImpl& bi = *bp.impl;
    int mask = bi.appliedMask;
    if (mask & kPositionBits) {
      btVector3 p = t.getOrigin();
      if (mask & kFreezePositionX) p.setX(bi.anchor.x());
      if (mask & kFreezePositionY) p.setY(bi.anchor.y());
      if (mask & kFreezePositionZ) p.setZ(bi.anchor.z());
      t.setOrigin(p);
    }
    if ((mask & kRotationBits) && !bi.exact)
      b->setAngularVelocity(projectAngular(mask, t.getBasis(), b->getAngularVelocity()));
    bp.prevPos = bp.stepPos;
    bp.prevRot = bp.stepRot;
    bp.lastPos = bp.stepPos = fromBt(t.getOrigin());
    bp.lastRot = bp.stepRot = fromBt(t.getRotation());
    if (!show(bp)) {
      bp.stepPos = bp.lastPos;
      bp.stepRot = bp.lastRot;
    }
    bp.showsStep = true;
    bp.still = samePose(bp.prevPos, bp.prevRot, bp.stepPos, bp.stepRot);
  }
}

// Steps, their handlers and FixedUpdate see bodies where physics has them.
void PhysicsWorldImpl::showSteps() {
  for (BodyPoses& bp : poses) {
    // What physics last gave the object is the latest step: nothing to put back.
    if (bp.showsStep || (bp.lastPos == bp.stepPos && bp.lastRot == bp.stepRot)) continue;
    if (bp.object->poseVersion() != bp.poseVersion) continue;  // the game's move stands
    if (bp.body->isKinematic()) {
      // Held by the game from now on: it stays where it was seen.
      bp.holdAt(bp.lastPos, bp.lastRot);
      if (bp.impl->body) bp.impl->body->setWorldTransform(poseOf(bp.lastPos, bp.lastRot));
      continue;
    }
    bp.lastPos = bp.stepPos;
    bp.lastRot = bp.stepRot;
    bp.showsStep = show(bp);
  }
}

void PhysicsWorldImpl::showBlend(float blend) {
  const float t = clamp01(blend), r = 1 - t;
  for (BodyPoses& bp : poses) {
    // Showing its one pose already: any blend is that pose again.
    if (!bp.bullet || (bp.still && bp.showsStep)) continue;
    if (bp.object->poseVersion() != bp.poseVersion) continue;
    if (!blendSteps(bp, blend, t, r)) continue;
    show(bp);
    bp.showsStep = false;
  }
}

// --- rays against ground profiles ----------------------------------------------------------------

bool PhysicsWorldImpl::hasOtherFixed() const {
  return placed.size() > grounds.size() || kinematicInWorld > 0;
}

bool PhysicsWorldImpl::rayGround(const btVector3& from, const btVector3& to, GroundHit& hit) const {
  bool found = false;
  for (Collider* c : grounds) {
    const ColliderImpl& ci = *c->impl();
    if (!ci.fixed) continue;
    if (ci.surface.ray(ci.fixed->getWorldTransform(), from, to, hit.fraction, hit.point,
                       hit.normal)) {
      hit.object = ci.fixed.get();
      found = true;
    }
  }
  return found;
}

void PhysicsWorldImpl::fixedNear(btScalar xlo, btScalar xhi,
                                 std::vector<const btCollisionObject*>& out) {
  auto maxX = [](const btCollisionObject* o) { return o->getBroadphaseHandle()->m_aabbMax.x(); };
  auto minX = [](const btCollisionObject* o) { return o->getBroadphaseHandle()->m_aabbMin.x(); };
  if (rayIndexDirty) {
    rayIndexDirty = false;
    rayIndex.clear();
    rayIndexWidth = 0;
    for (Collider* c : placed) {
      const ColliderImpl& ci = *c->impl();
      const btCollisionObject* o = ci.fixed.get();
      if (!o || !o->getBroadphaseHandle() || !o->hasContactResponse()) continue;
      if (ci.record >= 0 && records[static_cast<size_t>(ci.record)].ground) continue;
      rayIndex.push_back({maxX(o), o});
      rayIndexWidth = std::max(rayIndexWidth, maxX(o) - minX(o));
    }
    std::stable_sort(rayIndex.begin(), rayIndex.end(),
                     [](const RayEntry& a, const RayEntry& b) { return a.maxX < b.maxX; });
  }
  out.clear();
  auto it = std::lower_bound(rayIndex.begin(), rayIndex.end(), xlo,
                             [](const RayEntry& e, btScalar x) { return e.maxX < x; });
  for (; it != rayIndex.end() && it->maxX <= xhi + rayIndexWidth; ++it)
    if (minX(it->object) <= xhi) out.push_back(it->object);
  if (kinematicInWorld == 0) return;
  const size_t statics = out.size();
  for (RigidBody* rb : bodies) {
    const RigidBodyImpl& bi = *rb->impl();
    const btCollisionObject* o = bi.body.get();
    if (!bi.inWorldKinematic || !o || !o->getBroadphaseHandle() || !o->hasContactResponse())
      continue;
    if (maxX(o) >= xlo && minX(o) <= xhi) out.push_back(o);
  }
  if (out.size() > statics)
    std::stable_sort(
        out.begin(), out.end(),
        [&](const btCollisionObject* a, const btCollisionObject* b) { return maxX(a) < maxX(b); });
}

// --- actions -------------------------------------------------------------------------------------

void PhysicsWorldImpl::attachAction(btActionInterface* a, btRigidBody* body) {
  if (actionAttached(a)) return;
  actions.push_back({a, body});
  world.addAction(a);
}

void PhysicsWorldImpl::detachAction(btActionInterface* a) {
  for (size_t i = 0; i < actions.size(); ++i) {
    if (actions[i].action != a) continue;
    world.removeAction(a);
    actions.erase(actions.begin() + static_cast<long>(i));
    return;
  }
}

bool PhysicsWorldImpl::actionAttached(const btActionInterface* a) const {
  for (auto& x : actions)
    if (x.action == a) return true;
  return false;
}

// --- the system ----------------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<PhysicsWorldImpl>()) {}
PhysicsWorld::~PhysicsWorld() = default;

PhysicsWorld& PhysicsWorld::install(Scene& s) {
  if (auto* existing = s.service<PhysicsWorld>()) return *existing;
  auto w = std::make_shared<PhysicsWorld>();
  w->impl_->scene = &s;
  PhysicsWorld& ref = s.addSystem(w);
  // Components enabled before the world existed join it now.
  for (RigidBody* rb : s.findComponents<RigidBody>())
    if (rb->isActiveAndEnabled()) ref.impl_->addBody(*rb);
  for (Collider* c : s.findComponents<Collider>())
    if (c->isActiveAndEnabled()) ref.impl_->addCollider(*c);
  return ref;
}

Vec3 PhysicsWorld::gravity() const { return fromBt(impl_->world.getGravity()); }

void PhysicsWorld::setGravity(Vec3 g) {
  impl_->world.setGravity(toBt(g));
  for (RigidBody* rb : impl_->bodies) {
    btRigidBody* b = rb->impl()->body.get();
    if (b && rb->useGravity() && !rb->isKinematic()) {
      b->setGravity(toBt(g));
      b->activate();
    }
  }
}

void PhysicsWorld::sync() { impl_->sync(); }

void PhysicsWorld::onFixedStepsBegin(Scene&) { impl_->showSteps(); }

void PhysicsWorld::onFixedStepsEnd(Scene&, float blend) { impl_->showBlend(blend); }

void PhysicsWorld::onFixedStep(Scene& s, float dt) {
  impl_->scene = &s;
  impl_->sync();
  impl_->beforeStep();
  impl_->world.stepSimulation(dt, 0, dt);
  impl_->afterStep();
  impl_->deliverContacts();
}

void PhysicsWorld::onObjectDestroyed(GameObject&) {
  // Components leave the world in OnDisable and their destructors.
}

bool PhysicsWorld::raycast(Vec3 from, Vec3 to, RayHit& hit) const {
  impl_->sync();
  struct Callback : ClosestBoundedRay {
    using ClosestBoundedRay::ClosestBoundedRay;
    int child = -1;
    bool needsCollision(btBroadphaseProxy* proxy) const override {
      auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
      if (o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) return false;
      return ClosestBoundedRay::needsCollision(proxy);
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
      child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
      return ClosestRayResultCallback::addSingleResult(r, normalInWorld);
    }
  };
  Callback cb(toBt(from), toBt(to));
  impl_->world.rayTest(toBt(from), toBt(to), cb);
  if (!cb.hasHit()) return false;
  int r = cb.m_collisionObject->getUserIndex();
  if (r < 0 || static_cast<size_t>(r) >= impl_->records.size()) return false;
  const ContactRecord& rec = impl_->records[static_cast<size_t>(r)];
  if (rec.parts.empty()) return false;
  const ContactRecord::Part& part =
      (rec.parts.size() > 1 && cb.child >= 0 && static_cast<size_t>(cb.child) < rec.parts.size())
          ? rec.parts[static_cast<size_t>(cb.child)]
          : rec.parts[0];
  hit.object = part.object.resolve();
  if (!hit.object) return false;
  hit.point = fromBt(cb.m_hitPointWorld);
  hit.normal = fromBt(cb.m_hitNormalWorld.normalized());
  hit.distance = cb.m_closestHitFraction * (to - from).length();
  return true;
}

// --- engine-side access --------------------------------------------------------------------------

btDiscreteDynamicsWorld* bulletWorld(PhysicsWorld& w) { return &w.impl()->world; }

btRigidBody* bulletBody(RigidBody& rb) {
  RigidBodyImpl& bi = *rb.impl();
  if (bi.world) bi.world->sync();
  return bi.inWorld ? bi.body.get() : nullptr;
}

bool isBulletFixed(const btCollisionObject* o) { return o->isStaticOrKinematicObject(); }

}  // namespace eng
