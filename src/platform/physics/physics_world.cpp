#include "platform/physics/physics_world.h"

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>

#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/physics/bullet_bridge.h"
#include "platform/physics/collision.h"

namespace eng {

namespace {

// A pair counts as touching when a point is at most this far apart; Bullet
// keeps points a little longer (its breaking threshold) for warm starting.
constexpr btScalar kTouchDistance = 0.01f;
constexpr float kStaticFriction = 0.6f;

template <class T>
void insertById(std::vector<T*>& v, T* item) {
  auto id = item->impl()->id;
  auto it = std::lower_bound(v.begin(), v.end(), id,
                             [](T* a, uint32_t i) { return a->impl()->id < i; });
  v.insert(it, item);
}

btTransform poseOf(Vec3 p, Quat q) { return btTransform(toBt(q).normalized(), toBt(p)); }

}  // namespace

// --- registration -----------------------------------------------------------

PhysicsWorldImpl::PhysicsWorldImpl() {
  world.setGravity(btVector3(0, -9.81f, 0));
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
  return r;
}

void PhysicsWorldImpl::freeRecord(int& r) {
  if (r < 0) return;
  records[r] = ContactRecord{};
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

// --- building Bullet objects -------------------------------------------------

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
  if (!buildColliderShape(c, false)) return;
  GameObject& o = c.gameObject();
  ci.record = newRecord();
  ContactRecord& r = records[ci.record];
  r.parts.push_back({ci.id, o.handle()});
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
}

void PhysicsWorldImpl::removeStatic(Collider& c) {
  ColliderImpl& ci = *c.impl();
  if (ci.fixed) {
    world.removeRigidBody(ci.fixed.get());
    ci.fixed.reset();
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
}

void PhysicsWorldImpl::addToWorld(RigidBody& rb) {
  RigidBodyImpl& bi = *rb.impl();
  btRigidBody* b = bi.body.get();
  if (!b || bi.inWorld) return;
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
  if (bi.record >= 0) records[bi.record].dynamic = !kin;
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
  r.bodyObject = bo.handle();
  r.dynamic = !rb.isKinematic();

  std::unique_ptr<btCompoundShape> compound;
  btCollisionShape* shape = nullptr;
  bool allTriggers = !own.empty();
  float friction = rb.friction();
  if (own.size() == 1 && &own[0]->gameObject() == &bo && own[0]->center == Vec3{}) {
    shape = own[0]->impl()->shape.get();
  } else if (!own.empty()) {
    compound = std::make_unique<btCompoundShape>(true, static_cast<int>(own.size()));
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
  if (bi.pendingForce != Vec3{} && !rb.isKinematic()) bi.body->applyCentralForce(toBt(bi.pendingForce));
  bi.pendingVelocity = bi.pendingAngular = bi.pendingForce = Vec3{};
  bi.lastPos = bo.position();
  bi.lastRot = bo.rotation();
}

// --- stepping ---------------------------------------------------------------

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
  return {std::min(f.x(), btScalar(1)), std::min(f.y(), btScalar(1)), std::min(f.z(), btScalar(1))};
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
  for (RigidBody* rb : bodies) {
    RigidBodyImpl& bi = *rb->impl();
    btRigidBody* b = bi.inWorld ? bi.body.get() : nullptr;
    if (!b) continue;
    GameObject& o = rb->gameObject();
    Vec3 p = o.position();
    Quat q = o.rotation();
    bool kin = rb->isKinematic();
    if (p != bi.lastPos || q != bi.lastRot) {
      // Moved by the game: a teleport for a dynamic body, a move for a kinematic one.
      btTransform t = poseOf(p, q);
      b->setWorldTransform(t);
      if (!kin) {
        b->setInterpolationWorldTransform(t);
        b->activate(true);
      }
      bi.lastPos = p;
      bi.lastRot = q;
      bi.anchor = t.getOrigin();
    }
    if (kin) continue;
    int mask = rb->constraints();
    if (mask != bi.appliedMask) {
      int newPos = (mask & ~bi.appliedMask) & kPositionBits;
      if (newPos) bi.anchor = b->getWorldTransform().getOrigin();
      b->setLinearFactor(linearFactor(mask));
      if (!(mask & kRotationBits)) b->setAngularFactor(btVector3(1, 1, 1));
      bi.appliedMask = mask;
      b->activate(true);
    }
    if (mask & kPositionBits) b->setLinearVelocity(b->getLinearVelocity() * linearFactor(mask));
    if (mask & kRotationBits) {
      const btMatrix3x3& basis = b->getWorldTransform().getBasis();
      b->setAngularFactor(freeAxisFactor(mask, basis));
      b->setAngularVelocity(projectAngular(mask, basis, b->getAngularVelocity()));
    }
  }
  for (Collider* c : colliders) {
    ColliderImpl& ci = *c->impl();
    if (!ci.fixed) continue;
    GameObject& o = c->gameObject();
    Vec3 p = o.position();
    Quat q = o.rotation();
    if (p == ci.placedPos && q == ci.placedRot) continue;
    ci.placedPos = p;
    ci.placedRot = q;
    ci.fixed->setWorldTransform(poseOf(o.transformPoint(c->center), q));
    world.updateSingleAabb(ci.fixed.get());
  }
}

void PhysicsWorldImpl::afterStep() {
  for (RigidBody* rb : bodies) {
    RigidBodyImpl& bi = *rb->impl();
    btRigidBody* b = bi.inWorld ? bi.body.get() : nullptr;
    if (!b || rb->isKinematic()) continue;
    btTransform& t = b->getWorldTransform();
    int mask = bi.appliedMask;
    if (mask & kPositionBits) {
      btVector3 p = t.getOrigin();
      if (mask & kFreezePositionX) p.setX(bi.anchor.x());
      if (mask & kFreezePositionY) p.setY(bi.anchor.y());
      if (mask & kFreezePositionZ) p.setZ(bi.anchor.z());
      t.setOrigin(p);
    }
    if (mask & kRotationBits)
      b->setAngularVelocity(projectAngular(mask, t.getBasis(), b->getAngularVelocity()));
    GameObject& o = rb->gameObject();
    o.setPose(fromBt(t.getOrigin()), fromBt(t.getRotation()));
    bi.lastPos = o.position();
    bi.lastRot = o.rotation();
  }
}

// --- contacts -------------------------------------------------------------

void PhysicsWorldImpl::deliverContacts() {
  hits.clear();
  int n = dispatcher.getNumManifolds();
  uint32_t seq = 0;
  for (int i = 0; i < n; ++i) {
    btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
    int np = m->getNumContacts();
    if (np == 0) continue;
    const btCollisionObject* o0 = m->getBody0();
    const btCollisionObject* o1 = m->getBody1();
    int r0 = o0->getUserIndex(), r1 = o1->getUserIndex();
    if (r0 < 0 || r1 < 0) continue;
    const ContactRecord& c0 = records[r0];
    const ContactRecord& c1 = records[r1];
    if (!c0.dynamic && !c1.dynamic) continue;
    if (c0.parts.empty() || c1.parts.empty()) continue;
    size_t first = hits.size();
    for (int j = 0; j < np; ++j) {
      const btManifoldPoint& pt = m->getContactPoint(j);
      if (pt.getDistance() > kTouchDistance) continue;
      auto pick = [](const ContactRecord& c, int index) -> const ContactRecord::Part& {
        if (c.parts.size() == 1 || index < 0 || static_cast<size_t>(index) >= c.parts.size())
          return c.parts[0];
        return c.parts[static_cast<size_t>(index)];
      };
      const ContactRecord::Part& p0 = pick(c0, pt.m_index0);
      const ContactRecord::Part& p1 = pick(c1, pt.m_index1);
      if (p0.colliderId == p1.colliderId) continue;
      bool swap = p1.colliderId < p0.colliderId;
      uint64_t key = swap ? (uint64_t(p1.colliderId) << 32 | p0.colliderId)
                          : (uint64_t(p0.colliderId) << 32 | p1.colliderId);
      // Points of one manifold usually share a pair: fold them together.
      Hit* same = nullptr;
      for (size_t k = first; k < hits.size(); ++k)
        if (hits[k].key == key) same = &hits[k];
      btScalar impulse = pt.getAppliedImpulse();
      if (same) {
        same->impulse += impulse;
        if (pt.getDistance() < same->distance) {
          same->distance = pt.getDistance();
          same->point = swap ? pt.getPositionWorldOnA() : pt.getPositionWorldOnB();
          same->normal = swap ? -pt.m_normalWorldOnB : pt.m_normalWorldOnB;
        }
        continue;
      }
      Hit h;
      h.key = key;
      h.seq = seq++;
      const btRigidBody* b0 = btRigidBody::upcast(o0);
      const btRigidBody* b1 = btRigidBody::upcast(o1);
      btVector3 at = pt.getPositionWorldOnB();
      btVector3 v0 = b0 ? b0->getVelocityInLocalPoint(at - b0->getCenterOfMassPosition()) : btVector3(0, 0, 0);
      btVector3 v1 = b1 ? b1->getVelocityInLocalPoint(at - b1->getCenterOfMassPosition()) : btVector3(0, 0, 0);
      // m_normalWorldOnB points from body 1 towards body 0.
      if (!swap) {
        h.objA = p0.object; h.bodyA = c0.bodyObject; h.velA = v0;
        h.objB = p1.object; h.bodyB = c1.bodyObject; h.velB = v1;
        h.point = pt.getPositionWorldOnB();
        h.normal = pt.m_normalWorldOnB;
      } else {
        h.objA = p1.object; h.bodyA = c1.bodyObject; h.velA = v1;
        h.objB = p0.object; h.bodyB = c0.bodyObject; h.velB = v0;
        h.point = pt.getPositionWorldOnA();
        h.normal = -pt.m_normalWorldOnB;
      }
      h.impulse = impulse;
      h.distance = pt.getDistance();
      hits.push_back(h);
    }
  }
  std::sort(hits.begin(), hits.end(),
            [](const Hit& a, const Hit& b) { return a.key != b.key ? a.key < b.key : a.seq < b.seq; });
  // Merge pairs reported by several manifolds (compound children).
  size_t w = 0;
  for (size_t i = 0; i < hits.size(); ++i) {
    if (w > 0 && hits[w - 1].key == hits[i].key) {
      hits[w - 1].impulse += hits[i].impulse;
      if (hits[i].distance < hits[w - 1].distance) {
        hits[w - 1].distance = hits[i].distance;
        hits[w - 1].point = hits[i].point;
        hits[w - 1].normal = hits[i].normal;
      }
      continue;
    }
    hits[w++] = hits[i];
  }
  hits.resize(w);

  currentPairs.clear();
  for (auto& h : hits) currentPairs.push_back(h.key);
  // Handlers may change the world; work from a copy of this step's list.
  std::vector<Hit> events;
  events.swap(hits);
  std::vector<uint64_t> before;
  before.swap(previousPairs);
  previousPairs = currentPairs;

  auto deliver = [](GameObject* target, const Collision& col, bool enter) {
    const auto& comps = target->components();
    for (size_t i = 0; i < comps.size(); ++i) {
      Component* c = comps[i].get();
      if (!c->isActiveAndEnabled()) continue;
      if (enter) {
        c->OnCollisionEnter(col);
      } else {
        c->OnCollisionStay(col);
      }
    }
  };
  auto side = [&](const ObjectHandle& self, const ObjectHandle& selfBody, const ObjectHandle& other,
                  const ObjectHandle& otherBody, const btVector3& point, const btVector3& normal,
                  btScalar impulse, const btVector3& relVel, bool enter) {
    GameObject* so = self.resolve();
    GameObject* oo = other.resolve();
    if (!so || !oo) return;
    Collision col;
    col.other = oo;
    GameObject* ob = otherBody.resolve();
    col.otherBody = ob ? ob->getComponent<RigidBody>() : nullptr;
    col.self = so;
    col.point = fromBt(point);
    col.normal = fromBt(normal);
    col.impulse = impulse;
    col.relativeVelocity = fromBt(relVel);
    deliver(so, col, enter);
    GameObject* sb = selfBody.resolve();
    if (sb && sb != so) deliver(sb, col, enter);
  };
  size_t k = 0;
  for (const Hit& h : events) {
    while (k < before.size() && before[k] < h.key) ++k;
    bool enter = !(k < before.size() && before[k] == h.key);
    side(h.objA, h.bodyA, h.objB, h.bodyB, h.point, h.normal, h.impulse, h.velB - h.velA, enter);
    side(h.objB, h.bodyB, h.objA, h.bodyA, h.point, -h.normal, h.impulse, h.velA - h.velB, enter);
  }
  events.clear();
  if (hits.empty()) hits.swap(events);  // keep the capacity
}

// --- actions --------------------------------------------------------------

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

// --- the system ---------------------------------------------------------------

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
  struct Callback : btCollisionWorld::ClosestRayResultCallback {
    using ClosestRayResultCallback::ClosestRayResultCallback;
    int child = -1;
    bool needsCollision(btBroadphaseProxy* proxy) const override {
      auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
      if (o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) return false;
      return ClosestRayResultCallback::needsCollision(proxy);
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

// --- engine-side access ---------------------------------------------------------

btDiscreteDynamicsWorld* bulletWorld(PhysicsWorld& w) { return &w.impl()->world; }

btRigidBody* bulletBody(RigidBody& rb) {
  RigidBodyImpl& bi = *rb.impl();
  if (bi.world) bi.world->sync();
  return bi.inWorld ? bi.body.get() : nullptr;
}

bool isBulletFixed(const btCollisionObject* o) { return o->isStaticOrKinematicObject(); }

}  // namespace eng
