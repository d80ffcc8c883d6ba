#pragma once
// Contact points written into a pair's manifold by the engine's own pair
// algorithms. Bullet's btManifoldResult::addContactPoint and
// btPersistentManifold::refreshContactPoints are out-of-line library calls
// that reach the combining rules through function pointers and read the
// manifold's threshold through a call of its own at every use; these are the
// same steps on the same values, inline. Anything the plain case does not
// cover (other combining rules, contact callbacks, stiffness or friction
// anchors) goes to Bullet's own call.
#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>

#include <algorithm>

namespace eng {

// Two surfaces grip by the mean of their frictions (and bounce by the larger
// restitution), so a value means the same against any other surface; Bullet's
// own product would make 0.6 on 0.6 as slippery as 0.36.
inline btScalar meanFriction(const btCollisionObject* a, const btCollisionObject* b) {
  return (a->getFriction() + b->getFriction()) * btScalar(0.5);
}
inline btScalar maxRestitution(const btCollisionObject* a, const btCollisionObject* b) {
  return std::max(a->getRestitution(), b->getRestitution());
}

class ContactPoints {
 public:
  explicit ContactPoints(btManifoldResult& out) : out_(out) {}

  void add(const btVector3& normalOnB, const btVector3& pointOnB, btScalar depth) {
    const btCollisionObject* o0 = out_.getBody0Internal();
    const btCollisionObject* o1 = out_.getBody1Internal();
    if (!plain(o0, o1)) {
      out_.addContactPoint(normalOnB, pointOnB, depth);
      return;
    }
    btPersistentManifold& m = *out_.getPersistentManifold();
    const btScalar threshold = m.getContactBreakingThreshold();
    if (depth > threshold) return;
    const bool swapped = m.getBody0() != o0;
    const btVector3 pointA = pointOnB + normalOnB * depth;
    const btTransform& ta = (swapped ? o1 : o0)->getWorldTransform();
    const btTransform& tb = (swapped ? o0 : o1)->getWorldTransform();
    btManifoldPoint pt(ta.invXform(pointA), tb.invXform(pointOnB), normalOnB, depth);
    pt.m_positionWorldOnA = pointA;
    pt.m_positionWorldOnB = pointOnB;
    const int index = cacheEntry(m, pt.m_localPointA, threshold);
    pt.m_combinedFriction = meanFriction(o0, o1);
    pt.m_combinedRestitution = maxRestitution(o0, o1);
    pt.m_combinedRollingFriction = clampedFriction(o0->getRollingFriction() * o1->getFriction() +
                                                   o1->getRollingFriction() * o0->getFriction());
    pt.m_combinedSpinningFriction = clampedFriction(o0->getSpinningFriction() * o1->getFriction() +
                                                    o1->getSpinningFriction() * o0->getFriction());
    btPlaneSpace1(pt.m_normalWorldOnB, pt.m_lateralFrictionDir1, pt.m_lateralFrictionDir2);
    const int part0 = out_.*Ids::part0(), part1 = out_.*Ids::part1();
    const int index0 = out_.*Ids::index0(), index1 = out_.*Ids::index1();
    pt.m_partId0 = swapped ? part1 : part0;
    pt.m_partId1 = swapped ? part0 : part1;
    pt.m_index0 = swapped ? index1 : index0;
    pt.m_index1 = swapped ? index0 : index1;
    if (index >= 0) {
      m.replaceContactPoint(pt, index);
    } else {
      m.addManifoldPoint(pt);
    }
  }

  void refresh() {
    btPersistentManifold& m = *out_.getPersistentManifold();
    const int n = m.getNumContacts();
    if (!n) return;
    const bool swapped = m.getBody0() != out_.getBody0Internal();
    const btTransform& ta =
        (swapped ? out_.getBody1Internal() : out_.getBody0Internal())->getWorldTransform();
    const btTransform& tb =
        (swapped ? out_.getBody0Internal() : out_.getBody1Internal())->getWorldTransform();
    for (int i = n - 1; i >= 0; --i) {
      btManifoldPoint& p = m.getContactPoint(i);
      p.m_positionWorldOnA = ta(p.m_localPointA);
      p.m_positionWorldOnB = tb(p.m_localPointB);
      p.m_distance1 = (p.m_positionWorldOnA - p.m_positionWorldOnB).dot(p.m_normalWorldOnB);
      p.m_lifeTime++;
    }
    const btScalar threshold = m.getContactBreakingThreshold();
    for (int i = n - 1; i >= 0; --i) {
      btManifoldPoint& p = m.getContactPoint(i);
      if (!(p.m_distance1 <= threshold)) {
        m.removeContactPoint(i);
        continue;
      }
      // Slid apart along the surface by more than the threshold: gone too.
      const btVector3 projected = p.m_positionWorldOnA - p.m_normalWorldOnB * p.m_distance1;
      const btVector3 drift = p.m_positionWorldOnB - projected;
      if (drift.dot(drift) > threshold * threshold) {
        m.removeContactPoint(i);
      } else if (gContactProcessedCallback) {
        gContactProcessedCallback(p, const_cast<btCollisionObject*>(m.getBody0()),
                                  const_cast<btCollisionObject*>(m.getBody1()));
      }
    }
  }

 private:
  // The result's shape identifiers are protected; a pointer to them taken
  // through a derived class reads them from any result.
  struct Ids : btManifoldResult {
    using Field = int btManifoldResult::*;
    static constexpr Field part0() { return &Ids::m_partId0; }
    static constexpr Field part1() { return &Ids::m_partId1; }
    static constexpr Field index0() { return &Ids::m_index0; }
    static constexpr Field index1() { return &Ids::m_index1; }
  };

  static constexpr int kOwnPathFlags = btCollisionObject::CF_HAS_CONTACT_STIFFNESS_DAMPING |
                                       btCollisionObject::CF_HAS_FRICTION_ANCHOR;

  static bool plain(const btCollisionObject* o0, const btCollisionObject* o1) {
    return gCalculateCombinedFrictionCallback == &meanFriction &&
           gCalculateCombinedRestitutionCallback == &maxRestitution &&
           gCalculateCombinedRollingFrictionCallback ==
               &btManifoldResult::calculateCombinedRollingFriction &&
           gCalculateCombinedSpinningFrictionCallback ==
               &btManifoldResult::calculateCombinedSpinningFriction &&
           !gContactAddedCallback && !gContactStartedCallback &&
           !((o0->getCollisionFlags() | o1->getCollisionFlags()) & kOwnPathFlags);
  }

  static btScalar clampedFriction(btScalar f) {
    const btScalar most = btScalar(10.);
    if (f < -most) f = -most;
    if (f > most) f = most;
    return f;
  }

  // The point already held nearest to a new one's place on A, within the
  // threshold, or -1.
  static int cacheEntry(const btPersistentManifold& m, const btVector3& localA,
                        btScalar threshold) {
    btScalar shortest = threshold * threshold;
    int nearest = -1;
    for (int i = 0; i < m.getNumContacts(); ++i) {
      const btVector3 d = m.getContactPoint(i).m_localPointA - localA;
      const btScalar dist = d.dot(d);
      if (dist < shortest) {
        shortest = dist;
        nearest = i;
      }
    }
    return nearest;
  }

  btManifoldResult& out_;
};

}  // namespace eng
