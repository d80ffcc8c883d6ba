// The collision pass's walk over the broadphase's pairs.
#include <BulletCollision/BroadphaseCollision/btOverlappingPairCache.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>

#include <typeinfo>

#include "platform/physics/bullet_bridge.h"

namespace eng {

void ManifoldDispatcher::dispatchAllCollisionPairs(btOverlappingPairCache* cache,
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

}  // namespace eng
