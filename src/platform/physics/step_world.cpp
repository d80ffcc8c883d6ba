// Bullet's world, minus per-step work the engine's worlds never need. Each
// override does what Bullet's own does for every case the engine makes, and
// hands any other case to Bullet, so a step gives the very same bits.
#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>
#include <LinearMath/btTransformUtil.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <typeinfo>
#include <utility>

#include "platform/physics/bullet_bridge.h"

namespace eng {

namespace {

// The bounds of a static object were last refreshed at this update revision
// (kept in the object's third user index; -1: not since it joined the world).
constexpr int kBoundsStale = -1;

bool isPlainStatic(const btCollisionObject* o) {
  return o->isStaticObject() && !o->isKinematicObject();
}

// btAlignedObjectArray::quickSortInternal over places lo..hi by key(i), moved
// with swap(i, j): the very same moves, so equal keys end where Bullet's own
// sort leaves them.
template <class Key, class Swap>
void quickSortAsBullet(int lo, int hi, const Key& key, const Swap& swap) {
  int i = lo, j = hi;
  const int x = key((lo + hi) / 2);
  do {
    while (key(i) < x) i++;
    while (x < key(j)) j--;
    if (i <= j) {
      swap(i, j);
      i++;
      j--;
    }
  } while (i <= j);
  if (lo < j) quickSortAsBullet(lo, j, key, swap);
  if (i < hi) quickSortAsBullet(i, hi, key, swap);
}

// Bullet's pose prediction from its header, all of it in line: the library's
// copy calls out for the pose's rotation and the compiler's would too.
[[gnu::flatten]] void predictPose(const btTransform& from, const btVector3& v, const btVector3& w,
                                  btScalar timeStep, btTransform& to) {
  btTransformUtil::integrateTransform(from, v, w, timeStep, to);
}

// btCollisionDispatcher::needsResponse: both objects respond to contacts and
// not both are fixed.
bool respondsAsBullet(const btCollisionObject* o0, const btCollisionObject* o1) {
  return o0->hasContactResponse() && o1->hasContactResponse() &&
         (!o0->isStaticOrKinematicObject() || !o1->isStaticOrKinematicObject());
}

}  // namespace

void StepWorld::addCollisionObject(btCollisionObject* o, int group, int mask) {
  // A new proxy holds the shape's bare bounds; the first update widens them
  // by the contact threshold.
  o->setUserIndex3(kBoundsStale);
  btDiscreteDynamicsWorld::addCollisionObject(o, group, mask);
}

void StepWorld::updateAabbs() {
  // Bullet refreshes the bounds of every object every step. A static object
  // that has not been moved, reshaped or re-added since its last refresh
  // would get the same bounds again, which leaves the broadphase as it is.
  for (int i = 0; i < m_collisionObjects.size(); i++) {
    btCollisionObject* o = m_collisionObjects[i];
    if (!m_forceUpdateAllAabbs && !o->isActive()) continue;
    if (isPlainStatic(o)) {
      const int revision = o->getUpdateRevisionInternal();
      if (o->getUserIndex3() == revision) continue;
      o->setUserIndex3(revision);
    }
    refreshBounds(o);
  }
}

void StepWorld::refreshBounds(btCollisionObject* o) {
  // Bullet's updateSingleAabb for a box, made inline here: nearly every object
  // of a course is one, and Bullet reaches its bounds through two calls out
  // of line for each pose. Other shapes, and bounds Bullet would refuse, take
  // Bullet's own path.
  const btCollisionShape* shape = o->getCollisionShape();
  if (shape->getShapeType() != BOX_SHAPE_PROXYTYPE) {
    updateSingleAabb(o);
    return;
  }
  const auto* box = static_cast<const btBoxShape*>(shape);
  const btVector3& half = box->getHalfExtentsWithoutMargin();
  const btScalar margin = box->getMargin();
  const btVector3 threshold(gContactBreakingThreshold, gContactBreakingThreshold,
                            gContactBreakingThreshold);
  btVector3 lo, hi;
  btTransformAabb(half, margin, o->getWorldTransform(), lo, hi);
  lo -= threshold;
  hi += threshold;
  if (getDispatchInfo().m_useContinuous &&
      o->getInternalType() == btCollisionObject::CO_RIGID_BODY && !o->isStaticOrKinematicObject()) {
    btVector3 lo2, hi2;
    btTransformAabb(half, margin, o->getInterpolationWorldTransform(), lo2, hi2);
    lo2 -= threshold;
    hi2 += threshold;
    lo.setMin(lo2);
    hi.setMax(hi2);
  }
  if (!o->isStaticObject() && !((hi - lo).length2() < btScalar(1e12))) {
    updateSingleAabb(o);
    return;
  }
  m_broadphasePairCache->setAabb(o->getBroadphaseHandle(), lo, hi, m_dispatcher1);
}

btScalar StepWorld::dampingFactor(btScalar damping, btScalar step) {
  for (const Damping& d : dampings_)
    if (d.damping == damping && d.step == step) return d.factor;
  // As Bullet's own applyDamping computes it.
  const btScalar f = std::pow(btScalar(1) - damping, step);
  if (dampings_.size() < 16) dampings_.push_back({damping, step, f});
  return f;
}

void StepWorld::predictUnconstraintMotion(btScalar timeStep) {
  // Bullet raises the same two factors to the step's power for every body,
  // every step; a course has one or two dampings in all. The engine makes no
  // body with Bullet's extra low-speed damping, the rest of applyDamping.
  // Bodies mostly share their dampings with the body before them.
  Damping linear{std::numeric_limits<btScalar>::quiet_NaN(), timeStep, 1}, angular = linear;
  const auto factor = [&](btScalar damping, Damping& last) {
    if (damping != last.damping) last = {damping, timeStep, dampingFactor(damping, timeStep)};
    return last.factor;
  };
  for (int i = 0; i < m_nonStaticRigidBodies.size(); i++) {
    btRigidBody* body = m_nonStaticRigidBodies[i];
    if (body->isStaticOrKinematicObject()) continue;
    // Component by component, as Bullet scales them.
    const btScalar lf = factor(body->getLinearDamping(), linear);
    btVector3 v = body->getLinearVelocity();
    v.setX(v.x() * lf);
    v.setY(v.y() * lf);
    v.setZ(v.z() * lf);
    body->setLinearVelocity(v);
    const btScalar af = factor(body->getAngularDamping(), angular);
    btVector3 w = body->getAngularVelocity();
    w.setX(w.x() * af);
    w.setY(w.y() * af);
    w.setZ(w.z() * af);
    body->setAngularVelocity(w);
    predictPose(body->getWorldTransform(), v, w, timeStep, body->getInterpolationWorldTransform());
  }
}

void StepWorld::integrateTransforms(btScalar timeStep) {
  if (m_applySpeculativeContactRestitution) {
    btDiscreteDynamicsWorld::integrateTransforms(timeStep);
    return;
  }
  const bool continuous = getDispatchInfo().m_useContinuous;
  for (int i = 0; i < m_nonStaticRigidBodies.size(); i++) {
    btRigidBody* body = m_nonStaticRigidBodies[i];
    // A body with a motion threshold may be clamped by a sweep: Bullet's own.
    if (continuous && body->getCcdSquareMotionThreshold() != 0) {
      integrateTransformsInternal(&m_nonStaticRigidBodies[i], 1, timeStep);
      continue;
    }
    body->setHitFraction(1.f);
    if (!body->isActive() || body->isStaticOrKinematicObject()) continue;
    // Bullet's proceedToTransform for a moving body, in line. Its setters for
    // the interpolated velocities count a revision its own step does not.
    btTransform& interpolated = body->getInterpolationWorldTransform();
    predictPose(body->getWorldTransform(), body->getLinearVelocity(), body->getAngularVelocity(),
                timeStep, interpolated);
    const_cast<btVector3&>(body->getInterpolationLinearVelocity()) = body->getLinearVelocity();
    const_cast<btVector3&>(body->getInterpolationAngularVelocity()) = body->getAngularVelocity();
    body->getWorldTransform() = interpolated;
    body->updateInertiaTensor();
  }
}

void StepWorld::createPredictiveContacts(btScalar timeStep) {
  // Bullet predicts every body's next pose here, only to compare its motion
  // with a swept-sphere threshold; with no body asking for one (the engine
  // sets none) nothing comes of it.
  bool swept = false;
  for (int i = 0; i < m_nonStaticRigidBodies.size() && !swept; i++)
    swept = m_nonStaticRigidBodies[i]->getCcdSquareMotionThreshold() != 0;
  if (swept && getDispatchInfo().m_useContinuous) {
    btDiscreteDynamicsWorld::createPredictiveContacts(timeStep);
    return;
  }
  releasePredictiveContacts();
  for (int i = 0; i < m_nonStaticRigidBodies.size(); i++)
    m_nonStaticRigidBodies[i]->setHitFraction(1);
}

void StepWorld::synchronizeMotionStates() {
  // Bullet calls out for each body to hand its pose to a motion state; the
  // engine's bodies have none.
  const auto sync = [this](btRigidBody* body) {
    if (body->getMotionState()) synchronizeSingleMotionState(body);
  };
  if (m_synchronizeAllMotionStates) {
    for (int i = 0; i < m_collisionObjects.size(); i++)
      if (btRigidBody* body = btRigidBody::upcast(m_collisionObjects[i])) sync(body);
    return;
  }
  for (int i = 0; i < m_nonStaticRigidBodies.size(); i++)
    if (m_nonStaticRigidBodies[i]->isActive()) sync(m_nonStaticRigidBodies[i]);
}

// --- island finding --------------------------------------------------------
//
// Bullet's island finding: each moving object numbered, the union of every
// touching pair of them, and each object's island stored. What it leaves is a
// function of the moving objects' places in the world and the sequence of
// pairs united alone: when both come as at the last step, so do the islands
// and the union-find.

void StepWorld::calculateSimulationIslands() {
  if (m_predictiveManifolds.size() > 0 || m_constraints.size() > 0) {
    unitedCount_ = -1;
    islandsVersion_++;
    btDiscreteDynamicsWorld::calculateSimulationIslands();
    return;
  }
  const int numObjects = m_collisionObjects.size();
  places_.resize(static_cast<size_t>(numObjects));
  int* const places = places_.data();
  int count = 0;
  for (int i = 0; i < numObjects; i++) {
    btCollisionObject* o = m_collisionObjects[i];
    if (!o->isStaticOrKinematicObject()) {
      places[count] = i;
      o->setIslandTag(count++);
    }
    o->setCompanionId(-1);
    o->setHitFraction(1);
  }
  btOverlappingPairCache* cache = getPairCache();
  const int numPairs = cache->getNumOverlappingPairs();
  unions_.resize(2 * static_cast<size_t>(numPairs));
  int* const unions = unions_.data();
  size_t numUnions = 0;
  if (numPairs) {
    const btBroadphasePair* pairs = cache->getOverlappingPairArrayPtr();
    for (int i = 0; i < numPairs; i++) {
      const auto* o0 = static_cast<const btCollisionObject*>(pairs[i].m_pProxy0->m_clientObject);
      const auto* o1 = static_cast<const btCollisionObject*>(pairs[i].m_pProxy1->m_clientObject);
      if (o0 && o0->mergesSimulationIslands() && o1 && o1->mergesSimulationIslands()) {
        unions[numUnions] = o0->getIslandTag();
        unions[numUnions + 1] = o1->getIslandTag();
        numUnions += 2;
      }
    }
  }
  btUnionFind& uf = m_islandManager->getUnionFind();
  const size_t n = static_cast<size_t>(count);
  if (count == unitedCount_ && uf.getNumElements() == count && numUnions == lastUnions_.size() &&
      std::equal(unions, unions + numUnions, lastUnions_.begin()) &&
      std::equal(places, places + count, lastPlaces_.begin())) {
    for (size_t i = 0; i < n; i++) uf.getElement(static_cast<int>(i)) = stored_[i];
    int index = 0;
    for (int i = 0; i < numObjects; i++) {
      btCollisionObject* o = m_collisionObjects[i];
      if (!o->isStaticOrKinematicObject()) {
        o->setIslandTag(islandRoots_[static_cast<size_t>(index++)]);
        o->setCompanionId(-1);
      } else {
        o->setIslandTag(-1);
        o->setCompanionId(-2);
      }
    }
    return;
  }
  m_islandManager->initUnionFind(count);
  for (size_t i = 0; i < numUnions; i += 2) uf.unite(unions[i], unions[i + 1]);
  islandRoots_.resize(n);
  int index = 0;
  for (int i = 0; i < numObjects; i++) {
    btCollisionObject* o = m_collisionObjects[i];
    if (!o->isStaticOrKinematicObject()) {
      const int root = uf.find(index);
      islandRoots_[static_cast<size_t>(index)] = root;
      o->setIslandTag(root);
      uf.getElement(index).m_sz = i;
      o->setCompanionId(-1);
      index++;
    } else {
      o->setIslandTag(-1);
      o->setCompanionId(-2);
    }
  }
  stored_.resize(n);
  for (size_t i = 0; i < n; i++) stored_[i] = uf.getElement(static_cast<int>(i));
  lastUnions_.assign(unions, unions + numUnions);
  lastPlaces_.assign(places, places + count);
  unitedCount_ = count;
  islandsVersion_++;
}

// --- islands ---------------------------------------------------------------
//
// What Bullet's solveConstraints does for a world without joints, in the
// same order to the last swap: the islands' activation, their manifolds
// sorted by island with Bullet's own quicksort, and batches of islands handed
// to the solver. Bullet's sort looks up both bodies' islands at every
// comparison; here each manifold's is looked up once.

void StepWorld::solveConstraints(btContactSolverInfo& info) {
  if (getNumConstraints() > 0 || !m_islandManager->getSplitIslands() ||
      getDispatchInfo().m_deterministicOverlappingPairs || info.m_minimumSolverBatchSize <= 1) {
    btDiscreteDynamicsWorld::solveConstraints(info);
    return;
  }
  m_sortedConstraints.resize(0);
  m_constraintSolver->prepareSolve(getNumCollisionObjects(), m_dispatcher1->getNumManifolds());
  buildIslands();
  solveIslands(info);
  m_constraintSolver->allSolved(info, m_debugDrawer);
}

void StepWorld::buildIslands() {
  btUnionFind& uf = m_islandManager->getUnionFind();
  sortIslandElements(uf);
  const int numElem = uf.getNumElements();
  int endIslandIndex = 1;
  for (int startIslandIndex = 0; startIslandIndex < numElem; startIslandIndex = endIslandIndex) {
    const int islandId = uf.getElement(startIslandIndex).m_id;
    for (endIslandIndex = startIslandIndex + 1;
         endIslandIndex < numElem && uf.getElement(endIslandIndex).m_id == islandId;
         endIslandIndex++) {
    }
    bool allSleeping = true;
    for (int idx = startIslandIndex; idx < endIslandIndex; idx++) {
      btCollisionObject* o = m_collisionObjects[uf.getElement(idx).m_sz];
      if (o->getIslandTag() == islandId && (o->getActivationState() == ACTIVE_TAG ||
                                            o->getActivationState() == DISABLE_DEACTIVATION)) {
        allSleeping = false;
        break;
      }
    }
    for (int idx = startIslandIndex; idx < endIslandIndex; idx++) {
      btCollisionObject* o = m_collisionObjects[uf.getElement(idx).m_sz];
      if (o->getIslandTag() != islandId) continue;
      if (allSleeping) {
        o->setActivationState(ISLAND_SLEEPING);
      } else if (o->getActivationState() == ISLAND_SLEEPING) {
        o->setActivationState(WANTS_DEACTIVATION);
        o->setDeactivationTime(0.f);
      }
    }
  }
  // Bullet's own dispatcher, which the engine's do not filter further,
  // answers needsResponse from the two objects' flags alone.
  const std::type_info& dispatcher = typeid(*m_dispatcher1);
  const bool ownResponse = dispatcher == typeid(ManifoldDispatcher) ||
                           dispatcher == typeid(PairDispatcher) ||
                           dispatcher == typeid(btCollisionDispatcher);
  const int numManifolds = m_dispatcher1->getNumManifolds();
  btPersistentManifold** all = m_dispatcher1->getInternalManifoldPointer();
  manifolds_.resize(static_cast<size_t>(numManifolds));
  islandOf_.resize(static_cast<size_t>(numManifolds));
  size_t kept = 0;
  for (int i = 0; i < numManifolds; i++) {
    btPersistentManifold* m = all[i];
    const btCollisionObject* o0 = m->getBody0();
    const btCollisionObject* o1 = m->getBody1();
    if ((o0 && o0->getActivationState() != ISLAND_SLEEPING) ||
        (o1 && o1->getActivationState() != ISLAND_SLEEPING)) {
      if (o0->isKinematicObject() && o0->getActivationState() != ISLAND_SLEEPING &&
          o0->hasContactResponse())
        o1->activate();
      if (o1->isKinematicObject() && o1->getActivationState() != ISLAND_SLEEPING &&
          o1->hasContactResponse())
        o0->activate();
      if (ownResponse ? respondsAsBullet(o0, o1) : m_dispatcher1->needsResponse(o0, o1)) {
        manifolds_[kept] = m;
        islandOf_[kept] = o0->getIslandTag() >= 0 ? o0->getIslandTag() : o1->getIslandTag();
        kept++;
      }
    }
  }
  manifolds_.resize(kept);
  islandOf_.resize(kept);
}

// btUnionFind::sortIslands: each element's island (its object's place in the
// world stays in m_sz), then Bullet's quicksort of the elements by island;
// its outcome is kept while the elements come the same, as they do while
// the island finding keeps what it found.
void StepWorld::sortIslandElements(btUnionFind& uf) {
  const size_t n = static_cast<size_t>(uf.getNumElements());
  if (sortedVersion_ == islandsVersion_ && elements_.size() == n) {
    for (size_t i = 0; i < n; i++) uf.getElement(static_cast<int>(i)) = elements_[i];
    return;
  }
  sortedVersion_ = islandsVersion_;
  roots_.resize(2 * n);
  for (size_t i = 0; i < n; i++) {
    roots_[2 * i] = uf.find(static_cast<int>(i));
    roots_[2 * i + 1] = uf.getElement(static_cast<int>(i)).m_sz;
  }
  if (roots_ != lastRoots_) {
    lastRoots_ = roots_;
    elements_.resize(n);
    for (size_t i = 0; i < n; i++) elements_[i] = {roots_[2 * i], roots_[2 * i + 1]};
    if (n > 1)
      quickSortAsBullet(
          0, static_cast<int>(n) - 1,
          [this](int i) { return elements_[static_cast<size_t>(i)].m_id; },
          [this](int i, int j) {
            std::swap(elements_[static_cast<size_t>(i)], elements_[static_cast<size_t>(j)]);
          });
  }
  for (size_t i = 0; i < n; i++) uf.getElement(static_cast<int>(i)) = elements_[i];
}

void StepWorld::solveIslands(const btContactSolverInfo& info) {
  btUnionFind& uf = m_islandManager->getUnionFind();
  const int numElem = uf.getNumElements();
  const size_t numManifolds = manifolds_.size();
  // The sort's moves depend on the sequence of islands alone: the same
  // sequence as at the last step (a load riding along) takes the same moves.
  if (islandOf_ != unsorted_) {
    unsorted_ = islandOf_;
    order_.resize(numManifolds);
    for (size_t i = 0; i < numManifolds; i++) order_[i] = static_cast<int>(i);
    if (numManifolds > 1)
      quickSortAsBullet(
          0, static_cast<int>(numManifolds) - 1,
          [this](int i) { return islandOf_[static_cast<size_t>(i)]; },
          [this](int i, int j) {
            std::swap(order_[static_cast<size_t>(i)], order_[static_cast<size_t>(j)]);
            std::swap(islandOf_[static_cast<size_t>(i)], islandOf_[static_cast<size_t>(j)]);
          });
    // Each island's manifolds lie together once sorted.
    runs_.clear();
    for (size_t i = 0; i < numManifolds; i++) {
      if (runs_.empty() || runs_.back().island != islandOf_[i])
        runs_.push_back({islandOf_[i], static_cast<int>(i), static_cast<int>(i)});
      runs_.back().end++;
    }
  }
  gathered_.resize(numManifolds);
  for (size_t i = 0; i < numManifolds; i++)
    gathered_[i] = manifolds_[static_cast<size_t>(order_[i])];

  auto solveBatch = [&] {
    m_constraintSolver->solveGroup(
        batchBodies_.empty() ? nullptr : batchBodies_.data(), static_cast<int>(batchBodies_.size()),
        batchManifolds_.empty() ? nullptr : batchManifolds_.data(),
        static_cast<int>(batchManifolds_.size()), nullptr, 0, info, m_debugDrawer, m_dispatcher1);
    batchBodies_.clear();
    batchManifolds_.clear();
  };
  batchBodies_.clear();
  batchManifolds_.clear();
  size_t run = 0;
  int endIslandIndex = 1;
  for (int startIslandIndex = 0; startIslandIndex < numElem; startIslandIndex = endIslandIndex) {
    const int islandId = uf.getElement(startIslandIndex).m_id;
    bool islandSleeping = true;
    for (endIslandIndex = startIslandIndex;
         endIslandIndex < numElem && uf.getElement(endIslandIndex).m_id == islandId;
         endIslandIndex++) {
      btCollisionObject* o = m_collisionObjects[uf.getElement(endIslandIndex).m_sz];
      islandBodies_.push_back(o);
      if (o->isActive()) islandSleeping = false;
    }
    int startManifoldIndex = 0;
    int numIslandManifolds = 0;
    if (run < runs_.size() && runs_[run].island == islandId) {
      startManifoldIndex = runs_[run].start;
      numIslandManifolds = runs_[run].end - runs_[run].start;
      run++;
    }
    if (!islandSleeping) {
      // Islands gather into one batch until it holds enough manifolds.
      batchBodies_.insert(batchBodies_.end(), islandBodies_.begin(), islandBodies_.end());
      batchManifolds_.insert(batchManifolds_.end(), gathered_.begin() + startManifoldIndex,
                             gathered_.begin() + startManifoldIndex + numIslandManifolds);
      if (static_cast<int>(batchManifolds_.size()) > info.m_minimumSolverBatchSize) solveBatch();
    }
    islandBodies_.clear();
  }
  solveBatch();
}

}  // namespace eng
