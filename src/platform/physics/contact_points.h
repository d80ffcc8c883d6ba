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

// One pair's points, for one collision pass over it: what stays the same for
// all its points (the combining rules' values, the manifold's order and
// threshold) is found at its first point.
class ContactPoints {
 public:
  // A contact normal with the friction directions Bullet gives a point along
  // it; the points of one touching edge share it.
  struct Normal {
    btVector3 n, dir1{0, 0, 0}, dir2{0, 0, 0};
    explicit Normal(const btVector3& v) : n(v) { btPlaneSpace1(n, dir1, dir2); }
  };

  explicit ContactPoints(btManifoldResult& out) : out_(out) {}
  btManifoldResult& result() { return out_; }

  void add(const Normal& normal, const btVector3& pointOnB, btScalar depth) {
    if (!ready_) start();
    if (!plain_) {
      out_.addContactPoint(normal.n, pointOnB, depth);
      return;
    }
    if (depth > threshold_) return;
    const btVector3 pointA = pointOnB + normal.n * depth;
    const btVector3 localA = ta_->invXform(pointA);
    const btVector3 localB = tb_->invXform(pointOnB);
    btPersistentManifold& m = *out_.getPersistentManifold();
    const int index = cacheEntry(m, localA, threshold_);
    if (index >= 0) {
      // Bullet's replaceContactPoint without a friction anchor: the new point
      // over the old, keeping what the solver left on it.
      fill(m.getContactPoint(index), normal, pointA, pointOnB, localA, localB, depth);
    } else {
      btManifoldPoint pt(localA, localB, normal.n, depth);
      fill(pt, normal, pointA, pointOnB, localA, localB, depth);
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

  void start() {
    ready_ = true;
    const btCollisionObject* o0 = out_.getBody0Internal();
    const btCollisionObject* o1 = out_.getBody1Internal();
    plain_ = plain(o0, o1);
    if (!plain_) return;
    const btPersistentManifold& m = *out_.getPersistentManifold();
    threshold_ = m.getContactBreakingThreshold();
    swapped_ = m.getBody0() != o0;
    ta_ = &(swapped_ ? o1 : o0)->getWorldTransform();
    tb_ = &(swapped_ ? o0 : o1)->getWorldTransform();
    friction_ = meanFriction(o0, o1);
    restitution_ = maxRestitution(o0, o1);
    rolling_ = clampedFriction(o0->getRollingFriction() * o1->getFriction() +
                               o1->getRollingFriction() * o0->getFriction());
    spinning_ = clampedFriction(o0->getSpinningFriction() * o1->getFriction() +
                                o1->getSpinningFriction() * o0->getFriction());
  }

  // Every field a new point sets, the kept ones (persistent data, impulses,
  // last right-hand side, lifetime) left as they are.
  void fill(btManifoldPoint& p, const Normal& normal, const btVector3& pointA,
            const btVector3& pointOnB, const btVector3& localA, const btVector3& localB,
            btScalar depth) const {
    p.m_localPointA = localA;
    p.m_localPointB = localB;
    p.m_positionWorldOnB = pointOnB;
    p.m_positionWorldOnA = pointA;
    p.m_normalWorldOnB = normal.n;
    p.m_distance1 = depth;
    p.m_combinedFriction = friction_;
    p.m_combinedRollingFriction = rolling_;
    p.m_combinedSpinningFriction = spinning_;
    p.m_combinedRestitution = restitution_;
    const int part0 = out_.*Ids::part0(), part1 = out_.*Ids::part1();
    const int index0 = out_.*Ids::index0(), index1 = out_.*Ids::index1();
    p.m_partId0 = swapped_ ? part1 : part0;
    p.m_partId1 = swapped_ ? part0 : part1;
    p.m_index0 = swapped_ ? index1 : index0;
    p.m_index1 = swapped_ ? index0 : index1;
    p.m_contactPointFlags = 0;
    p.m_contactMotion1 = 0;
    p.m_contactMotion2 = 0;
    p.m_contactCFM = 0;
    p.m_contactERP = 0;
    p.m_frictionCFM = 0;
    p.m_lateralFrictionDir1 = normal.dir1;
    p.m_lateralFrictionDir2 = normal.dir2;
  }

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
  bool ready_ = false, plain_ = false, swapped_ = false;
  btScalar threshold_ = 0, friction_ = 0, restitution_ = 0, rolling_ = 0, spinning_ = 0;
  const btTransform* ta_ = nullptr;
  const btTransform* tb_ = nullptr;
};

}  // namespace eng
