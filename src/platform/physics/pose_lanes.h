#pragma once
// Poses and bounds for the engine's box pairs. Bullet's btTransform::
// inverseTimes and operator* stay out of line under GCC, and btBoxShape::
// getAabb is a library call; they run for every pair of boxes a step looks at.
// These are the same products summed in the same order, four lanes at a time,
// with a zero w in every vector stored, as Bullet's arithmetic leaves them.
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <LinearMath/btAabbUtil2.h>
#include <LinearMath/btTransform.h>

#include "platform/physics/contact_points.h"

namespace eng {

#if defined(__SSE2__)
// a.inverseTimes(b): b's pose in a's frame.
[[gnu::always_inline]] inline btTransform relativePose(const btTransform& a, const btTransform& b) {
  using namespace point_lanes;
  const btMatrix3x3& m = a.getBasis();
  const btMatrix3x3& n = b.getBasis();
  const V m0 = ld(m[0]), m1 = ld(m[1]), m2 = ld(m[2]);
  const V n0 = ld(n[0]), n1 = ld(n[1]), n2 = ld(n[2]);
  btTransform r;
  st(r.getBasis()[0], add(add(_mm_mul_ps(splat<0>(m0), n0), _mm_mul_ps(splat<0>(m1), n1)),
                          _mm_mul_ps(splat<0>(m2), n2)));
  st(r.getBasis()[1], add(add(_mm_mul_ps(splat<1>(m0), n0), _mm_mul_ps(splat<1>(m1), n1)),
                          _mm_mul_ps(splat<1>(m2), n2)));
  st(r.getBasis()[2], add(add(_mm_mul_ps(splat<2>(m0), n0), _mm_mul_ps(splat<2>(m1), n1)),
                          _mm_mul_ps(splat<2>(m2), n2)));
  st(r.getOrigin(), invXform(a, ld(b.getOrigin())));
  return r;
}

// a * b: b's pose, given in a's frame, in the world.
[[gnu::always_inline]] inline btTransform composePose(const btTransform& a, const btTransform& b) {
  using namespace point_lanes;
  const btMatrix3x3& m = a.getBasis();
  const btMatrix3x3& n = b.getBasis();
  const V n0 = ld(n[0]), n1 = ld(n[1]), n2 = ld(n[2]);
  btTransform r;
  for (int i = 0; i < 3; ++i) {
    const V mi = ld(m[i]);
    st(r.getBasis()[i], add(add(_mm_mul_ps(splat<0>(mi), n0), _mm_mul_ps(splat<1>(mi), n1)),
                            _mm_mul_ps(splat<2>(mi), n2)));
  }
  st(r.getOrigin(), Frame(a).apply(b.getOrigin()));
  return r;
}

// box.getAabb(t, lo, hi): the rotation's absolute columns weighted by the
// half extents with the margin, each row's products summed as its dot.
[[gnu::always_inline]] inline void boxBounds(const btBoxShape& box, const btTransform& t,
                                             btVector3& lo, btVector3& hi) {
  using namespace point_lanes;
  const V h = add(ld(box.getHalfExtentsWithoutMargin()), _mm_set1_ps(box.getMargin()));
  const btMatrix3x3& b = t.getBasis();
  const V sign = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
  V c0 = _mm_and_ps(ld(b[0]), sign), c1 = _mm_and_ps(ld(b[1]), sign),
    c2 = _mm_and_ps(ld(b[2]), sign), c3 = _mm_setzero_ps();
  _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
  const V e = add(add(_mm_mul_ps(c0, splat<0>(h)), _mm_mul_ps(c1, splat<1>(h))),
                  _mm_mul_ps(c2, splat<2>(h)));
  const V o = ld(t.getOrigin());
  st(lo, sub(o, e));
  st(hi, add(o, e));
}
#else
inline btTransform relativePose(const btTransform& a, const btTransform& b) {
  return a.inverseTimes(b);
}
inline btTransform composePose(const btTransform& a, const btTransform& b) { return a * b; }
inline void boxBounds(const btBoxShape& box, const btTransform& t, btVector3& lo, btVector3& hi) {
  btTransformAabb(box.getHalfExtentsWithoutMargin(), box.getMargin(), t, lo, hi);
}
#endif

}  // namespace eng
