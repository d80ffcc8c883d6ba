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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace eng {

// Bullet's vector arithmetic on contact points, lane for lane: the same
// products summed in the same order (btVector3::dot's, a transform's rows'),
// and a zero w in every vector stored, as Bullet's arithmetic leaves them.
namespace point_lanes {
#if defined(__SSE2__)
using V = __m128;
inline V ld(const btVector3& v) { return _mm_loadu_ps(v.m_floats); }
inline void st(btVector3& d, V v) {
  _mm_storeu_ps(d.m_floats, _mm_and_ps(v, _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1))));
}
inline V add(V a, V b) { return _mm_add_ps(a, b); }
inline V sub(V a, V b) { return _mm_sub_ps(a, b); }
inline V scale(V a, btScalar k) { return _mm_mul_ps(a, _mm_set1_ps(k)); }
template <int i>
inline V splat(V v) {
  return _mm_shuffle_ps(v, v, _MM_SHUFFLE(i, i, i, i));
}
inline btScalar dot(V a, V b) {
  const V p = _mm_mul_ps(a, b);
  return _mm_cvtss_f32(_mm_add_ss(_mm_add_ss(p, splat<1>(p)), splat<2>(p)));
}
// A transform with its rotation's columns at hand, so that t(p) takes no
// shuffling of the sums.
struct Frame {
  V c0, c1, c2, o;
  explicit Frame(const btTransform& t) {
    const btMatrix3x3& b = t.getBasis();
    V r0 = ld(b[0]), r1 = ld(b[1]), r2 = ld(b[2]), r3 = _mm_setzero_ps();
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    c0 = r0, c1 = r1, c2 = r2, o = ld(t.getOrigin());
  }
  V apply(const btVector3& p) const {
    const V v = ld(p);
    return add(add(add(_mm_mul_ps(c0, splat<0>(v)), _mm_mul_ps(c1, splat<1>(v))),
                   _mm_mul_ps(c2, splat<2>(v))),
               o);
  }
};
// t.invXform(p): the rotation's rows, weighted by p - origin.
inline V invXform(const btTransform& t, V p) {
  const btMatrix3x3& b = t.getBasis();
  const V v = sub(p, ld(t.getOrigin()));
  return add(add(_mm_mul_ps(ld(b[0]), splat<0>(v)), _mm_mul_ps(ld(b[1]), splat<1>(v))),
             _mm_mul_ps(ld(b[2]), splat<2>(v)));
}
#else
using V = btVector3;
inline V ld(const btVector3& v) { return v; }
inline void st(btVector3& d, const V& v) { d = v; }
inline V add(const V& a, const V& b) { return a + b; }
inline V sub(const V& a, const V& b) { return a - b; }
inline V scale(const V& a, btScalar k) { return a * k; }
inline btScalar dot(const V& a, const V& b) { return a.dot(b); }
struct Frame {
  const btTransform& t;
  explicit Frame(const btTransform& tr) : t(tr) {}
  V apply(const btVector3& p) const { return t(p); }
};
inline V invXform(const btTransform& t, const V& p) { return t.invXform(p); }
#endif
}  // namespace point_lanes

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

  [[gnu::always_inline]] void add(const Normal& normal, const btVector3& pointOnB, btScalar depth) {
    if (!ready_) start();
    if (!plain_) {
      out_.addContactPoint(normal.n, pointOnB, depth);
      return;
    }
    if (depth > threshold_) return;
    using namespace point_lanes;
    const V pointA = point_lanes::add(ld(pointOnB), scale(ld(normal.n), depth));
    const V localA = invXform(*ta_, pointA);
    const V localB = invXform(*tb_, ld(pointOnB));
    btPersistentManifold& m = *out_.getPersistentManifold();
    const int index = cacheEntry(m, localA, threshold_);
    if (index >= 0) {
      // Bullet's replaceContactPoint without a friction anchor: the new point
      // over the old, keeping what the solver left on it.
      fill(m.getContactPoint(index), normal, pointA, pointOnB, localA, localB, depth);
    } else {
      btManifoldPoint pt;
      fill(pt, normal, pointA, pointOnB, localA, localB, depth);
      m.addManifoldPoint(pt);
    }
  }

  // Most pairs the broadphase keeps hold no points.
  void refresh() {
    if (out_.getPersistentManifold()->getNumContacts()) refreshHeld();
  }

 private:
  void refreshHeld() {
    btPersistentManifold& m = *out_.getPersistentManifold();
    const int n = m.getNumContacts();
    const bool swapped = m.getBody0() != out_.getBody0Internal();
    const btTransform& ta =
        (swapped ? out_.getBody1Internal() : out_.getBody0Internal())->getWorldTransform();
    const btTransform& tb =
        (swapped ? out_.getBody0Internal() : out_.getBody1Internal())->getWorldTransform();
    using namespace point_lanes;
    const Frame fa(ta), fb(tb);
    for (int i = n - 1; i >= 0; --i) {
      btManifoldPoint& p = m.getContactPoint(i);
      const V a = fa.apply(p.m_localPointA), b = fb.apply(p.m_localPointB);
      st(p.m_positionWorldOnA, a);
      st(p.m_positionWorldOnB, b);
      p.m_distance1 = dot(sub(a, b), ld(p.m_normalWorldOnB));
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
      const V projected =
          sub(ld(p.m_positionWorldOnA), scale(ld(p.m_normalWorldOnB), p.m_distance1));
      const V drift = sub(ld(p.m_positionWorldOnB), projected);
      if (dot(drift, drift) > threshold * threshold) {
        m.removeContactPoint(i);
      } else if (gContactProcessedCallback) {
        gContactProcessedCallback(p, const_cast<btCollisionObject*>(m.getBody0()),
                                  const_cast<btCollisionObject*>(m.getBody1()));
      }
    }
  }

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
  void fill(btManifoldPoint& p, const Normal& normal, point_lanes::V pointA,
            const btVector3& pointOnB, point_lanes::V localA, point_lanes::V localB,
            btScalar depth) const {
    point_lanes::st(p.m_localPointA, localA);
    point_lanes::st(p.m_localPointB, localB);
    p.m_positionWorldOnB = pointOnB;
    point_lanes::st(p.m_positionWorldOnA, pointA);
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
  static int cacheEntry(const btPersistentManifold& m, point_lanes::V localA, btScalar threshold) {
    using namespace point_lanes;
    btScalar shortest = threshold * threshold;
    int nearest = -1;
    for (int i = 0; i < m.getNumContacts(); ++i) {
      const V d = sub(ld(m.getContactPoint(i).m_localPointA), localA);
      const btScalar dist = dot(d, d);
      if (dist < shortest) {
        shortest = dist;
        nearest = i;
      }
    }
    return nearest;
  }

  btManifoldResult& out_;
  // Made for every pair the broadphase keeps, most of which add no point:
  // all but the first are set by start().
  bool ready_ = false;
  bool plain_, swapped_;
  btScalar threshold_, friction_, restitution_, rolling_, spinning_;
  const btTransform* ta_;
  const btTransform* tb_;
};

}  // namespace eng
