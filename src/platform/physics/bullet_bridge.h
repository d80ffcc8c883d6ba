#pragma once
// Bullet-side state of the physics components. Only .cpp files of the engine
// include this; game code sees the component headers alone.
#include <BulletCollision/CollisionDispatch/btUnionFind.h>
#include <LinearMath/btAabbUtil2.h>
#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <typeinfo>
#include <vector>

#include "platform/core/math.h"
#include "platform/core/ref.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"

namespace eng {

inline btVector3 toBt(Vec3 v) { return {v.x, v.y, v.z}; }
inline Vec3 fromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion toBt(Quat q) { return {q.x, q.y, q.z, q.w}; }
inline Quat fromBt(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }

// Bullet's sequential-impulse solver with its contact and friction rows
// updated four lanes at a time (solver_rows.cpp) and built without Bullet's
// per-point calls (contact_setup.cpp).
class ContactSolver : public btSequentialImpulseConstraintSolver {
 public:
  btScalar solveSingleIteration(int iteration, btCollisionObject** bodies, int numBodies,
                                btPersistentManifold** manifolds, int numManifolds,
                                btTypedConstraint** constraints, int numConstraints,
                                const btContactSolverInfo& info,
                                btIDebugDraw* debugDrawer) override;
  btScalar solveGroupCacheFriendlySetup(btCollisionObject** bodies, int numBodies,
                                        btPersistentManifold** manifolds, int numManifolds,
                                        btTypedConstraint** constraints, int numConstraints,
                                        const btContactSolverInfo& info,
                                        btIDebugDraw* debugDrawer) override;
  void solveGroupCacheFriendlySplitImpulseIterations(
      btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds, int numManifolds,
      btTypedConstraint** constraints, int numConstraints, const btContactSolverInfo& info,
      btIDebugDraw* debugDrawer) override;

 protected:
  // Bullet's solver bodies and contact and friction rows, built inline for
  // the plain case (contact_setup.cpp); anything else takes Bullet's own.
  void convertContacts(btPersistentManifold** manifolds, int numManifolds,
                       const btContactSolverInfo& info) override;
  void convertBodies(btCollisionObject** bodies, int numBodies,
                     const btContactSolverInfo& info) override;

 private:
  int solverBodyOf(btCollisionObject& o, btScalar timeStep);
  // Each contact, friction and rolling-friction row's bodies, in pool order
  // (and a friction row's contact, and the reciprocal of the row's
  // diagonal), found at the first pass over a group's rows (refsFound_ from
  // then until the next set-up).
  struct RowRefs {
    btSolverBody *a, *b;
    const btSolverConstraint* contact;
    btScalar inverseDiag;
  };
  std::vector<RowRefs> rowRefs_;
  bool refsFound_ = false;
  template <bool kFind>
  btScalar solvePass();
  void convertPlainContact(btPersistentManifold& manifold, const btContactSolverInfo& info);
};
// One row update, as Bullet's own scalar ones: clamped to the row's limits
// (or only its lower one), applied to both bodies; returns the residual.
btScalar solveRowGeneric(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c);
btScalar solveRowLowerLimit(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c);

// Bullet's world with the per-step work it does for features the engine never
// uses left out (step_world.cpp); every result is the one Bullet's own gives.
// It keeps a mark in each object's third user index.
class StepWorld : public btDiscreteDynamicsWorld {
 public:
  using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
  void addCollisionObject(btCollisionObject* o, int group, int mask) override;
  void updateAabbs() override;
  void solveConstraints(btContactSolverInfo& info) override;
  void synchronizeMotionStates() override;

 protected:
  void predictUnconstraintMotion(btScalar timeStep) override;
  void createPredictiveContacts(btScalar timeStep) override;
  void integrateTransforms(btScalar timeStep) override;
  void calculateSimulationIslands() override;

 private:
  // The island tags of each pair to unite (room for every pair) and each
  // moving object's place in the world; those of the last island finding,
  // the islands it found and the union-find it left for that many moving
  // objects (-1: none kept).
  std::vector<int> unions_, places_, lastUnions_, lastPlaces_, islandRoots_;
  std::vector<btElement> stored_;
  int unitedCount_ = -1;
  // Moves on whenever the island finding finds its islands anew; the sort
  // of the union-find's elements last met the islands of sortedVersion_.
  uint64_t islandsVersion_ = 0, sortedVersion_ = ~uint64_t{0};
  // Bullet's island building and batching, with each manifold's island looked
  // up once for the sort instead of at every comparison, and the sort's
  // outcome kept for the next step when the islands come in the same order.
  void buildIslands();
  void solveIslands(const btContactSolverInfo& info);
  void sortIslandElements(btUnionFind& uf);
  std::vector<btElement> elements_;     // (island, object) as Bullet's union-find sorts them
  std::vector<int> roots_, lastRoots_;  // (island, m_sz) of each element, now and at the last sort
  std::vector<btPersistentManifold*> manifolds_, gathered_;  // those the islands solve
  std::vector<int> islandOf_;                                // manifolds_[i]'s island
  std::vector<int> order_;     // sorted place i holds the manifold met at place order_[i]
  std::vector<int> unsorted_;  // the islands the last sort met
  struct Run {
    int island, start, end;  // an island's manifolds in sorted places start..end-1
  };
  std::vector<Run> runs_;  // the last sort's outcome, island by island
  std::vector<btCollisionObject*> islandBodies_, batchBodies_;
  std::vector<btPersistentManifold*> batchManifolds_;

  // Bullet's updateSingleAabb, inline for boxes.
  void refreshBounds(btCollisionObject* o);

  // Bullet's damping factor pow(1 - damping, step), for the few dampings in use.
  struct Damping {
    btScalar damping, step, factor;
  };
  std::vector<Damping> dampings_;
  btScalar dampingFactor(btScalar damping, btScalar step);
};

// The engine's broadphase, which holds at most this many objects. Bullet
// writes every handle it could hand out when the world is made, a page fault
// for every few dozen of them: a course holds under fifty, so room for a
// thousand is plenty and keeps start-up short.
constexpr int kMaxWorldObjects = 1023;
// Its bounds span this far each way along every axis.
constexpr float kBroadphaseReach = 1e4f;
// Bullet's sweep and prune at the engine's reach and size, storing a proxy's
// bounds from the start: Bullet stores them only when they change, and rays
// read them from the start. The engine's broadphase (makeBroadphase) is this
// with its bounds update inline.
struct BoundsSweep : bt32BitAxisSweep3 {
  BoundsSweep()
      : bt32BitAxisSweep3(-btVector3(kBroadphaseReach, kBroadphaseReach, kBroadphaseReach),
                          btVector3(kBroadphaseReach, kBroadphaseReach, kBroadphaseReach),
                          kMaxWorldObjects + 1, nullptr, true) {}
  btBroadphaseProxy* createProxy(const btVector3& lo, const btVector3& hi, int type, void* user,
                                 int group, int mask, btDispatcher* d) override {
    btBroadphaseProxy* p = bt32BitAxisSweep3::createProxy(lo, hi, type, user, group, mask, d);
    p->m_aabbMin = lo;
    p->m_aabbMax = hi;
    return p;
  }
};
std::unique_ptr<btBroadphaseInterface> makeBroadphase();

// Pools for contact manifolds and pair algorithms sized to what a course uses
// at once (a loaded bed keeps about two hundred manifolds); past them Bullet
// takes memory from the heap, with the same results. Bullet writes every
// pool slot when the world is made, so a larger pool only slows start-up.
inline btDefaultCollisionConstructionInfo collisionPools() {
  btDefaultCollisionConstructionInfo info;
  info.m_defaultMaxPersistentManifoldPoolSize = 512;
  info.m_defaultMaxCollisionAlgorithmPoolSize = 512;
  return info;
}

// The broadphase keeps no tree for rays and offers every object: a ray is
// tested only against the objects whose bounds it crosses.
struct ClosestBoundedRay : btCollisionWorld::ClosestRayResultCallback {
  using ClosestRayResultCallback::ClosestRayResultCallback;
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    btScalar param = 1;
    btVector3 normal;
    return btRayAabb(m_rayFromWorld, m_rayToWorld, proxy->m_aabbMin, proxy->m_aabbMax, param,
                     normal) &&
           ClosestRayResultCallback::needsCollision(proxy);
  }
};

// What a Bullet object stands for, found through its user index. It holds
// handles and ids only, so a stale entry can never reach freed memory.
struct ContactRecord {
  struct Part {
    uint32_t colliderId = 0;
    ObjectHandle object;         // the collider's object
    GameObject* live = nullptr;  // `object` as found at step `liveStamp`
  };
  bool used = false;
  bool dynamic = false;     // a moving (non-kinematic) body
  bool ground = false;      // a ground profile: rays may test it as a polyline
  ObjectHandle bodyObject;  // null for a static collider
  Ref<RigidBody> body;      // checked against its object's handle
  std::vector<Part> parts;  // compound child order; one entry for a plain shape
  // The objects found once per step (contact delivery), not once per contact.
  uint32_t liveStamp = 0;
  GameObject* liveBody = nullptr;
  bool liveHears = false;    // some object of it has a collision handler and is active
  bool heardBefore = false;  // liveHears at the step before
  uint64_t liveEpoch = 0;    // the scene's live epoch when they were found; 0: never
};

// How a body moved as a step ended, for the velocity of any point of it.
struct ContactMotion {
  btVector3 linear, angular, center;
  // Taken into `m` whole vector by whole vector: built from the parts, the
  // compiler gathers each one's floats into a register first.
  static void take(const btCollisionObject* o, ContactMotion& m) {
    const btRigidBody* b = btRigidBody::upcast(o);
    if (!b) {
      m = {btVector3(0, 0, 0), btVector3(0, 0, 0), btVector3(0, 0, 0)};
      return;
    }
    std::memcpy(&m.linear, &b->getLinearVelocity(), sizeof(btVector3));
    std::memcpy(&m.angular, &b->getAngularVelocity(), sizeof(btVector3));
    std::memcpy(&m.center, &b->getCenterOfMassPosition(), sizeof(btVector3));
  }
  // As btRigidBody::getVelocityInLocalPoint gives it.
  btVector3 at(const btVector3& p) const { return linear + angular.cross(p - center); }
};

// The objects on the two sides of a contact pair, side a the lower collider
// id, as found while the scene's live epoch stands.
struct ContactSides {
  GameObject *a, *b;          // the colliders' objects
  GameObject *bodyA, *bodyB;  // their bodies' objects; null for a static collider
  RigidBody *rbA, *rbB;       // live whenever bodyA / bodyB is
};

// What a manifold's pair comes to for contact delivery, worked out when the
// manifold first has points and kept on it while its two objects, the
// scene's live epoch and the contact records stand.
struct ManifoldPair {
  enum Kind : uint8_t {
    kIgnored,  // no record, or neither side moves: its records are not looked at
    kQuiet,    // looked at, but nobody hears it or it names one collider twice
    kPlain,    // two plain shapes: one pair, `key`, `swap` and `sides` hold
    kParts,    // a compound side: the pair is found point by point
  };
  const btCollisionObject* body0 = nullptr;
  const btCollisionObject* body1 = nullptr;
  uint64_t stamp = 0;  // PhysicsWorldImpl::pairStamp when worked out; 0: never
  Kind kind = kIgnored;
  bool swap = false;  // body 1 holds side a
  int r0 = -1, r1 = -1;
  ContactRecord *c0 = nullptr, *c1 = nullptr;  // records r0 and r1 unless ignored
  uint64_t key = 0;
  ContactSides sides{};
};

// Bullet's dispatcher with its pair walk and box manifolds in the engine's
// own code (pair_dispatch.cpp): the same results, without Bullet's
// out-of-line calls for every pair. What a bare Bullet run set up as the
// engine's compares against.
class PairDispatcher : public btCollisionDispatcher {
 public:
  using btCollisionDispatcher::btCollisionDispatcher;
  // Bullet's own test; final, so that the pair loop below inlines it.
  bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) final {
    if (!a->isActive() && !b->isActive()) return false;
    return a->checkCollideWith(b) && b->checkCollideWith(a);
  }
  // Bullet's walk over the broadphase's pairs through its default near
  // callback, as one loop; any other callback, pair cache or query goes to
  // Bullet's own.
  void dispatchAllCollisionPairs(btOverlappingPairCache* cache, const btDispatcherInfo& info,
                                 btDispatcher* d) final;
  // Bullet's, with a box's contact breaking threshold worked out inline
  // instead of through three virtual calls.
  btPersistentManifold* getNewManifold(const btCollisionObject* b0,
                                       const btCollisionObject* b1) final;

 private:
  bool isBox(const btCollisionShape* s);
  // btBoxShape's type as its boxes report it: one compare where the full
  // one compares names (Bullet's library and the engine each hold one).
  const std::type_info* boxType_ = nullptr;
};

// The engine's dispatcher, keeping a ManifoldPair for each manifold: its
// slot's number (plus one) in the manifold's m_companionIdA, which Bullet
// itself never reads and sets to 0 for every new manifold. A manifold's slot
// is cleared and freed with it.
class ManifoldDispatcher final : public PairDispatcher {
 public:
  using PairDispatcher::PairDispatcher;
  void releaseManifold(btPersistentManifold* m) override;
  ManifoldPair& pairOf(btPersistentManifold& m) {
    if (m.m_companionIdA == 0) m.m_companionIdA = newSlot() + 1;
    return pairs_[static_cast<size_t>(m.m_companionIdA - 1)];
  }

 private:
  int newSlot();
  std::vector<ManifoldPair> pairs_;
  std::vector<int> free_;
};

// A ground profile's surface in its own frame (scaled): the polyline its
// boxes' tops lie on, met exactly by rays.
struct GroundSurface {
  std::vector<btVector3> points;
  bool sorted = false;  // x never decreases
  btScalar zMin = 0, zMax = 0;
  bool empty() const { return points.empty(); }
  // Where the ray from `from` to `to` (world) enters the surface placed at
  // `t` from above, if nearer than `fraction`: then fraction, point and
  // normal (world) are that place's.
  bool ray(const btTransform& t, const btVector3& from, const btVector3& to, btScalar& fraction,
           btVector3& point, btVector3& normal) const;
};

// A course ground's shape: one box per profile segment (long ones in pieces)
// under a balanced tree, and its surface. The boxes go to `parts`, which must
// outlive the compound. Null when no segment is long enough to count.
std::unique_ptr<btCompoundShape> makeGroundShape(
    const std::vector<Vec2>& profile, Vec3 scale, float zMin, float zMax, float depth,
    std::vector<std::unique_ptr<btCollisionShape>>& parts, GroundSurface& surface);

struct ColliderImpl {
  PhysicsWorldImpl* world = nullptr;
  uint32_t id = 0;
  RigidBody* owner = nullptr;  // the body whose shape holds it; null: static
  bool ownerKnown = false;
  std::unique_ptr<btCollisionShape> shape;
  std::vector<std::unique_ptr<btCollisionShape>> parts;  // children of a ground compound
  std::vector<btScalar> meshVertices;
  std::vector<int> meshIndices;
  std::unique_ptr<btTriangleIndexVertexArray> meshArray;
  // A static collider's own Bullet object and the pose it was placed at.
  std::unique_ptr<btRigidBody> fixed;
  int record = -1;
  GroundSurface surface;  // a ground profile's, for exact rays
  Vec3 placedPos;
  Quat placedRot;
  // The object's chain and the scene's hierarchy when its pose was last read.
  uint64_t placedChain = 0, placedHierarchy = ~uint64_t{0};
};

struct RigidBodyImpl {
  PhysicsWorldImpl* world = nullptr;
  uint32_t id = 0;
  std::unique_ptr<btRigidBody> body;
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btCollisionShape> empty;
  btCollisionShape* shape = nullptr;
  bool inWorld = false;
  bool inWorldKinematic = false;  // in the world as a kinematic body
  bool shapeDirty = true;
  int record = -1;
  // Written before the Bullet body exists; applied when it is made.
  Vec3 pendingVelocity, pendingAngular, pendingForce;
  uint32_t slot = 0;  // its poses in the world's `poses` while it is registered
  int appliedMask = 0;
  btVector3 anchor{0, 0, 0};  // world position held by the position bits
  // Bullet's own factors hold the constraint mask exactly (no pose to
  // refresh them from): false after the game writes a velocity.
  bool exact = false;
};

// The poses physics keeps for one registered body, side by side with all the
// others': the passes around each step and frame walk these, not the bodies.
// Each position is padded to four lanes.
struct alignas(16) BodyPoses {
  // The pose physics last gave the object: any other pose is a teleport.
  Vec3 lastPos;
  float pad0 = 0;
  Quat lastRot;
  // The body after its latest step and the one before, which frames blend.
  Vec3 stepPos;
  float pad1 = 0;
  Quat stepRot;
  Vec3 prevPos;
  float pad2 = 0;
  Quat prevRot;
  RigidBody* body;
  RigidBodyImpl* impl;
  GameObject* object;
  btRigidBody* bullet = nullptr;  // while in the world as a moving body
  uint32_t poseVersion = 0;       // the object's pose version when lastPos was taken
  // lastPos/lastRot are a copy of stepPos/stepRot: nothing to put back before a step.
  bool showsStep = false;
  // prevPos/prevRot equal stepPos/stepRot: every blend of them is that pose.
  bool still = false;
  // Asleep and its pose already given to the object: nothing to write back.
  bool restWritten = false;
  // Placed, not moved: nothing to blend from (p and q are lastPos and lastRot).
  void holdAt(Vec3 p, Quat q) {
    stepPos = prevPos = p;
    stepRot = prevRot = q;
    showsStep = still = true;
  }
};

// Bullet takes its memory through calloc from the first world on (see
// physics_world.cpp); the first member of a world, so it precedes them all.
struct BulletMemory {
  BulletMemory();
};

struct PhysicsWorldImpl {
  PhysicsWorldImpl();
  ~PhysicsWorldImpl();

  Scene* scene = nullptr;
  BulletMemory memory;
  btDefaultCollisionConfiguration config{collisionPools()};
  ManifoldDispatcher dispatcher{&config};
  std::unique_ptr<btBroadphaseInterface> broadphase = makeBroadphase();
  ContactSolver solver;
  StepWorld world{&dispatcher, broadphase.get(), &solver, &config};
  bool fullLogged = false;
  bool hasRoom();  // false (logged once) when the broadphase is full

  // Registered components in id order (ids grow with registration).
  std::vector<RigidBody*> bodies;
  std::vector<BodyPoses> poses;  // one for each of `bodies`, in no set order
  BodyPoses& posesOf(const RigidBody& rb) { return poses[rb.impl()->slot]; }
  std::vector<Collider*> colliders;
  uint32_t nextId = 1;
  bool dirty = false;
  std::vector<ContactRecord> records;
  std::vector<int> freeRecords;
  // Moves on whenever a record is made, freed or changed: the pairs kept on
  // manifolds stand only while it stays.
  uint32_t recordsVersion = 1;
  std::vector<uint64_t> previousPairs;  // sorted collider-id pairs heard at the last step

  void addBody(RigidBody& rb);
  void removeBody(RigidBody& rb);
  void addCollider(Collider& c);
  void removeCollider(Collider& c);
  // Brings Bullet up to date with the registered components.
  void sync();
  void rebuildBody(RigidBody& rb);
  void placeStatic(Collider& c);
  void removeStatic(Collider& c);
  void removeFromWorld(RigidBody& rb);
  void addToWorld(RigidBody& rb);
  int newRecord();
  void freeRecord(int& r);
  void beforeStep();
  void afterStep();
  void showSteps();
  void showBlend(float blend);
  // After each step (contact_delivery.cpp): gather, merge, classify and
  // deliver the step's contacts.
  void deliverContacts();
  void gatherHits();  // hits: one per collider pair and manifold; order
  struct Hit;
  // Makes hits[index] and order[index] from the point of the pair (its
  // records, key, swap and sides).
  Hit& newHit(uint32_t index, const btManifoldPoint& pt, const ManifoldPair& pair, bool heard);
  // Works out the manifold's pair from the records (their objects found).
  void resolvePair(const btPersistentManifold& m, ManifoldPair& p);
  // Moves on at a step whose live epoch or records' version differ from the
  // last one's (every step without a scene): the pairs kept on manifolds
  // stand only while it stays. One number to compare where there were two.
  uint64_t pairStamp = 0;
  uint64_t stampEpoch = 0;
  uint32_t stampVersion = 0;
  // events: one per pair, in key order, begun or lasting, objects found;
  // currentPairs
  void mergePairs();
  struct Event;
  // Both sides' handlers of each event, from lists no handler can touch.
  static void deliverEvents(const std::vector<Hit>& hitList, const std::vector<Event>& list,
                            const std::vector<ContactMotion>& motionList);

  // Actions (a raycast vehicle) that act on one body: they leave the world
  // with that body, so no action ever holds a body Bullet has freed.
  struct Action {
    btActionInterface* action;
    btRigidBody* body;
  };
  std::vector<Action> actions;
  // Ground profiles, tested by rayGround instead of through their boxes.
  std::vector<Collider*> grounds;
  struct GroundHit {
    btScalar fraction = 1;
    btVector3 point, normal;
    btRigidBody* object = nullptr;
  };
  std::vector<Collider*> placed;  // static colliders in the world, ground profiles included
  int kinematicInWorld = 0;
  // Anything static or kinematic besides the ground profiles?
  bool hasOtherFixed() const;
  // The nearest place where the ray enters a ground surface from above.
  bool rayGround(const btVector3& from, const btVector3& to, GroundHit& hit) const;
  // The static and kinematic objects other than ground profiles and triggers
  // whose bounds reach into [xlo, xhi], by the right edge of their bounds
  // (the order a sweep along x meets them): what a wheel ray may stand on
  // besides the ground, without walking every object of the world.
  void fixedNear(btScalar xlo, btScalar xhi, std::vector<const btCollisionObject*>& out);
  struct RayEntry {
    btScalar maxX;
    const btCollisionObject* object;
  };
  std::vector<RayEntry> rayIndex;  // static ones, by maxX; rebuilt when one is placed or moves
  btScalar rayIndexWidth = 0;      // the widest of them along x
  bool rayIndexDirty = true;

  void attachAction(btActionInterface* a, btRigidBody* body);
  void detachAction(btActionInterface* a);
  bool actionAttached(const btActionInterface* a) const;

  // One touching collider pair of a step (a is the lower collider id). It
  // names its sides by record and part, so gathering copies no handles.
  struct Hit {
    Hit() {}  // every field is written when a hit is made: no zeroing first
    uint64_t key;
    ContactSides sides;
    btVector3 point, normal;  // normal points from b towards a
    btScalar impulse, distance;
    // A point of it was in Bullet's cache at the last step (Bullet counts a
    // point's steps from 1, its first).
    bool persisted;
    bool heard;                 // a record of either side was heard at the step before
    uint32_t motionA, motionB;  // the sides' records, for their bodies' motions
    btVector3 at;               // where their velocities are taken
  };
  // The motions of this step's touching bodies by record, taken before any
  // handler runs (the others' are left from earlier steps).
  std::vector<ContactMotion> motions;
  std::vector<Hit> hits;
  struct Order {
    Order() {}  // written when its hit is made: no zeroing first
    Order(uint64_t k, uint32_t i) : key(k), index(i) {}
    uint64_t key;
    uint32_t index;  // into hits, which are made in manifold order
  };
  std::vector<Order> order;
  // A merged pair, ready for the handlers: its hit holds its objects.
  struct Event {
    Event() {}  // every field is written when an event is made: no zeroing first
    uint32_t hit;
    bool enter;
  };
  std::vector<Event> events;
  std::vector<uint64_t> currentPairs;
  uint32_t stepStamp = 0;
  uint64_t liveEpoch = 0;  // the scene's, as this step's contacts are gathered; 0: no scene
  // Marks the record looked at in this step, with its body's motion, and
  // finds its objects again unless nothing was freed, switched or given a
  // handler since they were found. `o` is the record's Bullet object.
  const ContactRecord& liveOf(int record, const btCollisionObject* o) {
    return liveOf(records[static_cast<size_t>(record)], record, o);
  }
  const ContactRecord& liveOf(ContactRecord& c, int record, const btCollisionObject* o) {
    if (c.liveStamp != stepStamp) stampLive(c, static_cast<size_t>(record), o);
    return c;
  }
  void stampLive(ContactRecord& c, size_t record, const btCollisionObject* o);
  void findLive(ContactRecord& c);
};

// Makes the collider's Bullet shape from its current fields and its object's
// scale. False when it has no usable shape (empty mesh, a static-only shape
// under a moving body, ...): it then takes no part.
bool buildColliderShape(Collider& c, bool forMovingBody);

// Box-box pairs aligned with the course plane get two-point 2-D contacts.
void usePlanarBoxContacts(btCollisionDispatcher& d, btCollisionConfiguration& config);
// The solver settings of the engine's world.
void tuneSolver(btDiscreteDynamicsWorld& w);

// Access for engine modules that drive Bullet directly (the vehicle).
btDiscreteDynamicsWorld* bulletWorld(PhysicsWorld& w);
// The body's Bullet object after a sync; null when it has none yet.
btRigidBody* bulletBody(RigidBody& rb);
// Was this Bullet object made for a static or kinematic thing (ground, props)?
bool isBulletFixed(const btCollisionObject* o);

}  // namespace eng
