// The collision pass's walk over the broadphase's pairs.
#include <BulletCollision/BroadphaseCollision/btOverlappingPairCache.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <LinearMath/btPoolAllocator.h>

#include <cmath>
#include <new>
#include <typeinfo>

#include "platform/physics/bullet_bridge.h"

namespace eng {

namespace {

// btCollisionShape::getContactBreakingThreshold of a box: the box's bounds
// about its own frame, as getAabb gives them for the identity (its products
// by 1 and 0 are exact, so the extent is the half extent with margin), then
// the bounding sphere from them, step by step as Bullet takes it.
btScalar boxBreakingThreshold(const btBoxShape* box, btScalar factor) {
  const btVector3& half = box->getHalfExtentsWithoutMargin();
  const btScalar margin = box->btConvexInternalShape::getMargin();
  const btScalar ex = half.x() + margin, ey = half.y() + margin, ez = half.z() + margin;
  const btScalar lox = btScalar(0) - ex, loy = btScalar(0) - ey, loz = btScalar(0) - ez;
  const btScalar hix = btScalar(0) + ex, hiy = btScalar(0) + ey, hiz = btScalar(0) + ez;
  const btScalar dx = hix - lox, dy = hiy - loy, dz = hiz - loz;
  const btScalar radius = std::sqrt(dx * dx + dy * dy + dz * dz) * btScalar(0.5);
  const btScalar cx = (lox + hix) * btScalar(0.5), cy = (loy + hiy) * btScalar(0.5),
                 cz = (loz + hiz) * btScalar(0.5);
  const btScalar disc = std::sqrt(cx * cx + cy * cy + cz * cz) + radius;
  return disc * factor;
}

}  // namespace

void PairDispatcher::dispatchAllCollisionPairs(btOverlappingPairCache* cache,
                                               const btDispatcherInfo& info, btDispatcher* d) {
  if (getNearCallback() != &btCollisionDispatcher::defaultNearCallback ||
      info.m_dispatchFunc != btDispatcherInfo::DISPATCH_DISCRETE ||
      info.m_deterministicOverlappingPairs ||
      typeid(*cache) != typeid(btHashedOverlappingPairCache)) {
    btCollisionDispatcher::dispatchAllCollisionPairs(cache, info, d);
    return;
  }
  // Bullet's pair cache walks its array in order, and its dispatcher's
  // callback never asks for a pair to go: every pair is met once, in place.
  // The size is read again each time, as Bullet's loop does.
  btBroadphasePairArray& pairs = cache->getOverlappingPairArray();
  for (int i = 0; i < pairs.size(); ++i) {
    btBroadphasePair& pair = pairs[i];
    auto* o0 = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    auto* o1 = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    if (!needsCollision(o0, o1)) continue;
    btCollisionObjectWrapper w0(nullptr, o0->getCollisionShape(), o0, o0->getWorldTransform(), -1,
                                -1);
    btCollisionObjectWrapper w1(nullptr, o1->getCollisionShape(), o1, o1->getWorldTransform(), -1,
                                -1);
    // The pair keeps its algorithm from the first time it is met.
    if (!pair.m_algorithm)
      pair.m_algorithm = findAlgorithm(&w0, &w1, nullptr, BT_CONTACT_POINT_ALGORITHMS);
    if (!pair.m_algorithm) continue;
    // As Bullet's out-of-line (w0, w1) constructor leaves it: no manifold,
    // no shape parts.
    btManifoldResult result;
    result.setPersistentManifold(nullptr);
    result.setBody0Wrap(&w0);
    result.setBody1Wrap(&w1);
    result.btManifoldResult::setShapeIdentifiersA(-1, -1);
    result.btManifoldResult::setShapeIdentifiersB(-1, -1);
    pair.m_algorithm->processCollision(&w0, &w1, info, &result);
  }
}

bool PairDispatcher::isBox(const btCollisionShape* s) {
  const std::type_info& t = typeid(*s);
  if (&t == boxType_) return true;
  if (t != typeid(btBoxShape)) return false;
  boxType_ = &t;
  return true;
}

btPersistentManifold* PairDispatcher::getNewManifold(const btCollisionObject* b0,
                                                     const btCollisionObject* b1) {
  const btCollisionShape* s0 = b0->getCollisionShape();
  const btCollisionShape* s1 = b1->getCollisionShape();
  // Any other shape, and a full pool (Bullet then takes the heap), go to
  // Bullet's own.
  if (!(m_dispatcherFlags & CD_USE_RELATIVE_CONTACT_BREAKING_THRESHOLD) || !isBox(s0) ||
      !isBox(s1) || m_persistentManifoldPoolAllocator->getFreeCount() == 0)
    return btCollisionDispatcher::getNewManifold(b0, b1);
  const btScalar breaking =
      btMin(boxBreakingThreshold(static_cast<const btBoxShape*>(s0), gContactBreakingThreshold),
            boxBreakingThreshold(static_cast<const btBoxShape*>(s1), gContactBreakingThreshold));
  const btScalar processing =
      btMin(b0->getContactProcessingThreshold(), b1->getContactProcessingThreshold());
  void* mem = m_persistentManifoldPoolAllocator->allocate(sizeof(btPersistentManifold));
  auto* m = new (mem) btPersistentManifold(b0, b1, 0, breaking, processing);
  m->m_index1a = m_manifoldsPtr.size();
  m_manifoldsPtr.push_back(m);
  return m;
}

}  // namespace eng
