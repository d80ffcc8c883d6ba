// Box-against-box contacts for bodies that live in the course plane.
//
// Cargo, truck and ground are boxes that only turn about world z (their masks
// hold them to the x-y plane). For such a pair the contact is a 2-D one: the
// cross-sections are rectangles, and two points along the touching edge carry
// it. Bullet's general box-box test makes four (two at each z face), which
// doubles the solver's work for nothing. Pairs that are not plane-aligned go
// through Bullet's own box-box test unchanged.
#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <BulletCollision/CollisionDispatch/btActivatingCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btBoxBoxDetector.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>

#include <cmath>
#include <new>
#include <optional>
#include <vector>

#include "platform/physics/bullet_bridge.h"
#include "platform/physics/contact_points.h"
#include "platform/physics/pose_lanes.h"

namespace eng {

namespace {

constexpr btScalar kAligned = btScalar(0.99995);  // |axis . z| for "along z"
constexpr btScalar kRefTolerance = btScalar(0.0005);

struct Rect {
  btScalar cx, cy;
  btScalar ux, uy, vx, vy;  // the two in-plane axes, counter-clockwise
  btScalar hu, hv;
  btScalar zlo, zhi;
};

// The cross-section of a box whose own axis k lies along z.
template <int k>
[[gnu::always_inline]] inline void planarRectAbout(const btVector3& bare, btScalar m,
                                                   const btTransform& t, Rect& r) {
  constexpr int i = (k + 1) % 3, j = (k + 2) % 3;
  const btMatrix3x3& b = t.getBasis();
  r.cx = t.getOrigin().x();
  r.cy = t.getOrigin().y();
  r.ux = b[0][i];
  r.uy = b[1][i];
  r.vx = b[0][j];
  r.vy = b[1][j];
  if (r.ux * r.vy - r.uy * r.vx < 0) {
    r.vx = -r.vx;
    r.vy = -r.vy;
  }
  r.hu = bare[i] + m;
  r.hv = bare[j] + m;
  const btScalar hk = bare[k] + m;
  r.zlo = t.getOrigin().z() - hk;
  r.zhi = t.getOrigin().z() + hk;
}

// Called for both boxes of every pair the broadphase keeps, so kept lean: one
// margin look-up, constant indices, and x tried first (the truck and its
// cargo stand turned a quarter about y). A rotation's row has unit length, so
// at most one of its entries passes kAligned and the order of the tries
// cannot matter.
[[gnu::always_inline]] inline bool planarRect(const btBoxShape& box, const btTransform& t,
                                              Rect& r) {
  const btMatrix3x3& b = t.getBasis();
  const btVector3& bare = box.getHalfExtentsWithoutMargin();
  if (std::fabs(b[2][0]) > kAligned) {
    planarRectAbout<0>(bare, box.getMargin(), t, r);
  } else if (std::fabs(b[2][2]) > kAligned) {
    planarRectAbout<2>(bare, box.getMargin(), t, r);
  } else if (std::fabs(b[2][1]) > kAligned) {
    planarRectAbout<1>(bare, box.getMargin(), t, r);
  } else {
    return false;
  }
  return true;
}

// Corner c, counter-clockwise from (-u, -v); edge e runs from corner e to
// corner e + 1: 0 bottom (-v), 1 right (+u), 2 top (+v), 3 left (-u).
inline void corner(const Rect& r, int c, btScalar& x, btScalar& y) {
  btScalar su = (c == 1 || c == 2) ? r.hu : -r.hu;
  btScalar sv = (c >= 2) ? r.hv : -r.hv;
  x = r.cx + r.ux * su + r.vx * sv;
  y = r.cy + r.uy * su + r.vy * sv;
}
inline void normal(const Rect& r, int e, btScalar& x, btScalar& y) {
  switch (e) {
    case 0:
      x = -r.vx, y = -r.vy;
      break;
    case 1:
      x = r.ux, y = r.uy;
      break;
    case 2:
      x = r.vx, y = r.vy;
      break;
    default:
      x = -r.ux, y = -r.uy;
      break;
  }
}

// Greatest separation of b from a's edges, and that edge (projections of the
// centres and half extents: no corner loops).
[[gnu::always_inline]] inline btScalar maxSeparation(const Rect& a, const Rect& b, int& edge) {
  btScalar dx = b.cx - a.cx, dy = b.cy - a.cy;
  btScalar du = dx * a.ux + dy * a.uy, dv = dx * a.vx + dy * a.vy;
  // b's reach along a's u and v axes.
  btScalar ru =
      std::fabs(b.ux * a.ux + b.uy * a.uy) * b.hu + std::fabs(b.vx * a.ux + b.vy * a.uy) * b.hv;
  btScalar rv =
      std::fabs(b.ux * a.vx + b.uy * a.vy) * b.hu + std::fabs(b.vx * a.vx + b.vy * a.vy) * b.hv;
  btScalar sep[4] = {-dv - a.hv - rv, du - a.hu - ru, dv - a.hv - rv, -du - a.hu - ru};
  edge = 0;
  for (int e = 1; e < 4; ++e)
    if (sep[e] > sep[edge]) edge = e;
  return sep[edge];
}

// Contacts of two plane-aligned boxes, a on body 0 and b on body 1. False
// when they meet across z (side by side in depth, or against a side wall):
// that contact is not a plane one, and Bullet's own test must make it.
bool planarContacts(const Rect& a, const Rect& b, ContactPoints& points) {
  btScalar zlo = std::max(a.zlo, b.zlo), zhi = std::min(a.zhi, b.zhi);
  if (zlo > zhi) return true;
  int ea, eb;
  btScalar sa = maxSeparation(a, b, ea);
  if (sa > 0) return true;
  btScalar sb = maxSeparation(b, a, eb);
  if (sb > 0) return true;
  if (zlo - zhi > std::max(sa, sb)) return false;
  bool flip = sb > sa + kRefTolerance;
  const Rect& ref = flip ? b : a;
  const Rect& inc = flip ? a : b;
  int e = flip ? eb : ea;
  btScalar nx, ny;
  normal(ref, e, nx, ny);
  // The incident edge: the one facing the reference normal most.
  int ie = 0;
  btScalar low = BT_LARGE_FLOAT;
  for (int k = 0; k < 4; ++k) {
    btScalar kx, ky;
    normal(inc, k, kx, ky);
    btScalar d = kx * nx + ky * ny;
    if (d < low) {
      low = d;
      ie = k;
    }
  }
  btScalar qx[2], qy[2];
  corner(inc, ie, qx[0], qy[0]);
  corner(inc, (ie + 1) % 4, qx[1], qy[1]);
  // Clip it to the reference edge's extent along the edge's tangent.
  btScalar v1x, v1y, v2x, v2y;
  corner(ref, e, v1x, v1y);
  corner(ref, (e + 1) % 4, v2x, v2y);
  btScalar tx = v2x - v1x, ty = v2y - v1y;
  btScalar len = std::sqrt(tx * tx + ty * ty);
  if (len <= 0) return true;
  tx /= len;
  ty /= len;
  btScalar lo = 0, hi = len;
  btScalar t0 = (qx[0] - v1x) * tx + (qy[0] - v1y) * ty;
  btScalar t1 = (qx[1] - v1x) * tx + (qy[1] - v1y) * ty;
  if ((t0 < lo && t1 < lo) || (t0 > hi && t1 > hi)) return true;
  auto clip = [](btScalar& x0, btScalar& y0, btScalar& s0, btScalar x1, btScalar y1, btScalar s1,
                 btScalar bound) {
    btScalar f = (bound - s0) / (s1 - s0);
    x0 = x0 + (x1 - x0) * f;
    y0 = y0 + (y1 - y0) * f;
    s0 = bound;
  };
  if (t0 < lo) clip(qx[0], qy[0], t0, qx[1], qy[1], t1, lo);
  if (t1 < lo) clip(qx[1], qy[1], t1, qx[0], qy[0], t0, lo);
  if (t0 > hi) clip(qx[0], qy[0], t0, qx[1], qy[1], t1, hi);
  if (t1 > hi) clip(qx[1], qy[1], t1, qx[0], qy[0], t0, hi);
  btScalar z = (zlo + zhi) * btScalar(0.5);
  // Bullet wants the normal from body 1 towards body 0 and the point on body 1.
  std::optional<ContactPoints::Normal> normal;
  for (int k = 0; k < 2; ++k) {
    btScalar s = (qx[k] - v1x) * nx + (qy[k] - v1y) * ny;
    if (s > 0) continue;
    if (!normal) normal.emplace(flip ? btVector3(nx, ny, 0) : btVector3(-nx, -ny, 0));
    // Reference on body 0: the incident point lies on body 1. On body 1: the
    // incident point lies on body 0; step back onto body 1.
    const btScalar px = flip ? qx[k] - nx * s : qx[k], py = flip ? qy[k] - ny * s : qy[k];
    points.add(*normal, btVector3(px, py, z), s);
  }
  return true;
}

// Rare (a box tipped out of the plane), and kept apart so that the common
// path needs no room for Bullet's detector.
[[gnu::noinline]] void bulletBoxPair(const btBoxShape& box0, const btTransform& t0,
                                     const btBoxShape& box1, const btTransform& t1,
                                     const btDispatcherInfo& info, btManifoldResult& out) {
  btDiscreteCollisionDetectorInterface::ClosestPointInput input;
  input.m_transformA = t0;
  input.m_transformB = t1;
  btBoxBoxDetector detector(&box0, &box1);
  detector.getClosestPoints(input, out, info.m_debugDraw);
}

// One box pair, body 0's box first: the 2-D test when both lie in the plane,
// else Bullet's own.
void boxPair(const btBoxShape& box0, const btTransform& t0, const btBoxShape& box1,
             const btTransform& t1, const btDispatcherInfo& info, ContactPoints& points) {
  Rect a, b;
  if (planarRect(box0, t0, a) && planarRect(box1, t1, b) && planarContacts(a, b, points)) return;
  bulletBoxPair(box0, t0, box1, t1, info, points.result());
}

class PlanarBoxBoxAlgorithm : public btActivatingCollisionAlgorithm {
 public:
  PlanarBoxBoxAlgorithm(btPersistentManifold* mf, const btCollisionAlgorithmConstructionInfo& ci,
                        const btCollisionObjectWrapper* w0, const btCollisionObjectWrapper* w1)
      : btActivatingCollisionAlgorithm(ci, w0, w1), manifold_(mf) {
    if (!manifold_ &&
        m_dispatcher->needsCollision(w0->getCollisionObject(), w1->getCollisionObject())) {
      manifold_ = m_dispatcher->getNewManifold(w0->getCollisionObject(), w1->getCollisionObject());
      own_ = true;
    }
  }
  ~PlanarBoxBoxAlgorithm() override {
    if (own_ && manifold_) m_dispatcher->releaseManifold(manifold_);
  }

  void processCollision(const btCollisionObjectWrapper* w0, const btCollisionObjectWrapper* w1,
                        const btDispatcherInfo& info, btManifoldResult* out) override {
    if (!manifold_) return;
    out->setPersistentManifold(manifold_);
    auto* box0 = static_cast<const btBoxShape*>(w0->getCollisionShape());
    auto* box1 = static_cast<const btBoxShape*>(w1->getCollisionShape());
    ContactPoints points(*out);
    boxPair(*box0, w0->getWorldTransform(), *box1, w1->getWorldTransform(), info, points);
    if (own_) points.refresh();
  }

  btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&,
                                 btManifoldResult*) override {
    return 1;
  }

  void getAllContactManifolds(btManifoldArray& arr) override {
    if (manifold_ && own_) arr.push_back(manifold_);
  }

  struct CreateFunc : btCollisionAlgorithmCreateFunc {
    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                   const btCollisionObjectWrapper* w0,
                                                   const btCollisionObjectWrapper* w1) override {
      void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(PlanarBoxBoxAlgorithm));
      return new (mem) PlanarBoxBoxAlgorithm(nullptr, ci, w0, w1);
    }
  };

 private:
  btPersistentManifold* manifold_ = nullptr;
  bool own_ = false;
};

// Bullet's TestAabbAgainstAabb2, done with at the first axis found apart
// (it tests all three every time).
inline bool boundsMeet(const btVector3& min1, const btVector3& max1, const btVector3& min2,
                       const btVector3& max2) {
  if (min1.getX() > max2.getX() || max1.getX() < min2.getX()) return false;
  if (min1.getY() > max2.getY() || max1.getY() < min2.getY()) return false;
  return !(min1.getZ() > max2.getZ() || max1.getZ() < min2.getZ());
}

// Boxes, and compounds made only of boxes (a truck's frame, the course
// ground), against each other: every child pair in one manifold, with no
// per-child algorithm to keep. A compound with a tree (the ground) is searched
// through it; small ones are scanned. Anything else keeps Bullet's own
// algorithm.
bool boxesOnly(const btCollisionShape* s) {
  if (s->getShapeType() == BOX_SHAPE_PROXYTYPE) return true;
  if (s->getShapeType() != COMPOUND_SHAPE_PROXYTYPE) return false;
  auto* c = static_cast<const btCompoundShape*>(s);
  for (int i = 0; i < c->getNumChildShapes(); ++i)
    if (c->getChildShape(i)->getShapeType() != BOX_SHAPE_PROXYTYPE) return false;
  return true;
}

bool hasTree(const btCollisionShape* s) {
  return s->getShapeType() == COMPOUND_SHAPE_PROXYTYPE &&
         static_cast<const btCompoundShape*>(s)->getDynamicAabbTree() != nullptr;
}

class BoxesAlgorithm : public btActivatingCollisionAlgorithm {
 public:
  BoxesAlgorithm(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* w0,
                 const btCollisionObjectWrapper* w1)
      : btActivatingCollisionAlgorithm(ci, w0, w1) {
    if (m_dispatcher->needsCollision(w0->getCollisionObject(), w1->getCollisionObject()))
      manifold_ = m_dispatcher->getNewManifold(w0->getCollisionObject(), w1->getCollisionObject());
  }
  ~BoxesAlgorithm() override {
    if (manifold_) m_dispatcher->releaseManifold(manifold_);
  }

  struct Part {
    const btBoxShape* box;
    btTransform t;
    int index;
    btVector3 min, max;
  };

  // Every box of a side without a tree, with its world pose and bounds.
  static void parts(const btCollisionShape* s, const btTransform& t, std::vector<Part>& out) {
    out.clear();
    if (s->getShapeType() == BOX_SHAPE_PROXYTYPE) {
      Part p{static_cast<const btBoxShape*>(s), t, 0, {}, {}};
      boxBounds(*p.box, t, p.min, p.max);
      out.push_back(p);
      return;
    }
    auto* c = static_cast<const btCompoundShape*>(s);
    for (int i = 0; i < c->getNumChildShapes(); ++i) {
      Part p{static_cast<const btBoxShape*>(c->getChildShape(i)),
             composePose(t, c->getChildTransform(i)),
             i,
             {},
             {}};
      boxBounds(*p.box, p.t, p.min, p.max);
      out.push_back(p);
    }
  }

  void pair(const Part& p0, const Part& p1, const btDispatcherInfo& info, ContactPoints& points) {
    if (!boundsMeet(p0.min, p0.max, p1.min, p1.max)) return;
    points.result().setShapeIdentifiersA(-1, p0.index);
    points.result().setShapeIdentifiersB(-1, p1.index);
    boxPair(*p0.box, p0.t, *p1.box, p1.t, info, points);
  }

  // A box against a small compound: the box's bounds in the compound's frame
  // against each child's, kept from the first call (the compound never
  // changes while this algorithm lives), so only touching children cost more.
  void boxAgainstSmall(const btCollisionObjectWrapper* cw, const btCollisionObjectWrapper* bw,
                       bool compoundFirst, const btDispatcherInfo& info, ContactPoints& points) {
    auto* c = static_cast<const btCompoundShape*>(cw->getCollisionShape());
    auto* box = static_cast<const btBoxShape*>(bw->getCollisionShape());
    int n = c->getNumChildShapes();
    if (static_cast<int>(childMin_.size()) != n) {
      childMin_.resize(static_cast<size_t>(n));
      childMax_.resize(static_cast<size_t>(n));
      for (int i = 0; i < n; ++i)
        c->getChildShape(i)->getAabb(c->getChildTransform(i), childMin_[static_cast<size_t>(i)],
                                     childMax_[static_cast<size_t>(i)]);
    }
    const btTransform& ct = cw->getWorldTransform();
    const btTransform& bt = bw->getWorldTransform();
    btVector3 lmin, lmax;
    boxBounds(*box, relativePose(ct, bt), lmin, lmax);
    const btVector3 *cmin = childMin_.data(), *cmax = childMax_.data();
    for (int i = 0; i < n; ++i) {
      if (!boundsMeet(cmin[i], cmax[i], lmin, lmax)) continue;
      const auto* child = static_cast<const btBoxShape*>(c->getChildShape(i));
      const btTransform childPose = composePose(ct, c->getChildTransform(i));
      btManifoldResult& out = points.result();
      if (compoundFirst) {
        out.setShapeIdentifiersA(-1, i);
        out.setShapeIdentifiersB(-1, 0);
        boxPair(*child, childPose, *box, bt, info, points);
      } else {
        out.setShapeIdentifiersA(-1, 0);
        out.setShapeIdentifiersB(-1, i);
        boxPair(*box, bt, *child, childPose, info, points);
      }
    }
  }

  void processCollision(const btCollisionObjectWrapper* w0, const btCollisionObjectWrapper* w1,
                        const btDispatcherInfo& info, btManifoldResult* out) override {
    if (!manifold_) return;
    out->setPersistentManifold(manifold_);
    ContactPoints points(*out);
    const btCollisionShape* s0 = w0->getCollisionShape();
    const btCollisionShape* s1 = w1->getCollisionShape();
    bool tree0 = hasTree(s0), tree1 = hasTree(s1);
    bool box0 = s0->getShapeType() == BOX_SHAPE_PROXYTYPE;
    bool box1 = s1->getShapeType() == BOX_SHAPE_PROXYTYPE;
    if (!tree0 && !tree1 && (box0 || box1)) {
      if (box1) {
        boxAgainstSmall(w0, w1, true, info, points);
      } else {
        boxAgainstSmall(w1, w0, false, info, points);
      }
    } else if (!tree0 && !tree1) {
      parts(s0, w0->getWorldTransform(), a_);
      parts(s1, w1->getWorldTransform(), b_);
      for (const Part& p0 : a_)
        for (const Part& p1 : b_) pair(p0, p1, info, points);
    } else if (!(tree0 && tree1)) {
      // One search of the big side's tree for the whole small side, then
      // its boxes against the leaves found.
      bool bigFirst = tree0;
      const btCollisionObjectWrapper* bw = bigFirst ? w0 : w1;
      const btCollisionObjectWrapper* sw = bigFirst ? w1 : w0;
      auto* big = static_cast<const btCompoundShape*>(bw->getCollisionShape());
      const btTransform& bt = bw->getWorldTransform();
      btVector3 lmin, lmax;
      const btCollisionShape* ss = sw->getCollisionShape();
      const btTransform local = relativePose(bt, sw->getWorldTransform());
      if (ss->getShapeType() == BOX_SHAPE_PROXYTYPE) {
        boxBounds(*static_cast<const btBoxShape*>(ss), local, lmin, lmax);
      } else {
        ss->getAabb(local, lmin, lmax);
      }
      btDbvtVolume bounds = btDbvtVolume::FromMM(lmin, lmax);
      leaves_.clear();
      stack_.clear();
      stack_.push_back(big->getDynamicAabbTree()->m_root);
      while (!stack_.empty()) {
        const btDbvtNode* n = stack_.back();
        stack_.pop_back();
        if (!n || !Intersect(n->volume, bounds)) continue;
        if (n->isinternal()) {
          stack_.push_back(n->childs[0]);
          stack_.push_back(n->childs[1]);
        } else {
          leaves_.push_back(n->dataAsInt);
        }
      }
      if (!leaves_.empty()) {
        parts(sw->getCollisionShape(), sw->getWorldTransform(), a_);
        for (int i : leaves_) {
          Part bp{static_cast<const btBoxShape*>(big->getChildShape(i)),
                  composePose(bt, big->getChildTransform(i)),
                  i,
                  {},
                  {}};
          boxBounds(*bp.box, bp.t, bp.min, bp.max);
          for (const Part& sp : a_) {
            if (bigFirst) {
              pair(bp, sp, info, points);
            } else {
              pair(sp, bp, info, points);
            }
          }
        }
      }
    }
    points.refresh();
  }

  btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&,
                                 btManifoldResult*) override {
    return 1;
  }
  void getAllContactManifolds(btManifoldArray& arr) override {
    if (manifold_) arr.push_back(manifold_);
  }

  struct CreateFunc : btCollisionAlgorithmCreateFunc {
    btCollisionAlgorithmCreateFunc* fallback = nullptr;  // Bullet's own for this pair
    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                   const btCollisionObjectWrapper* w0,
                                                   const btCollisionObjectWrapper* w1) override {
      const btCollisionShape* s0 = w0->getCollisionShape();
      const btCollisionShape* s1 = w1->getCollisionShape();
      if (!boxesOnly(s0) || !boxesOnly(s1) || (hasTree(s0) && hasTree(s1)))
        return fallback->CreateCollisionAlgorithm(ci, w0, w1);
      void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(BoxesAlgorithm));
      return new (mem) BoxesAlgorithm(ci, w0, w1);
    }
  };

 private:
  btPersistentManifold* manifold_ = nullptr;
  std::vector<Part> a_, b_;
  std::vector<const btDbvtNode*> stack_;
  std::vector<int> leaves_;
  std::vector<btVector3> childMin_, childMax_;  // a small compound's children, in its frame
};

}  // namespace

void usePlanarBoxContacts(btCollisionDispatcher& d, btCollisionConfiguration& config) {
  static PlanarBoxBoxAlgorithm::CreateFunc boxBox;
  d.registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, &boxBox);
  // One set per configuration would be tidier; the engine's worlds all use
  // Bullet's default configuration, so the fallbacks are the same for all.
  static BoxesAlgorithm::CreateFunc compoundBox, boxCompound, compoundCompound;
  compoundBox.fallback =
      config.getCollisionAlgorithmCreateFunc(COMPOUND_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE);
  boxCompound.fallback =
      config.getCollisionAlgorithmCreateFunc(BOX_SHAPE_PROXYTYPE, COMPOUND_SHAPE_PROXYTYPE);
  compoundCompound.fallback =
      config.getCollisionAlgorithmCreateFunc(COMPOUND_SHAPE_PROXYTYPE, COMPOUND_SHAPE_PROXYTYPE);
  d.registerCollisionCreateFunc(COMPOUND_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, &compoundBox);
  d.registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, COMPOUND_SHAPE_PROXYTYPE, &boxCompound);
  d.registerCollisionCreateFunc(COMPOUND_SHAPE_PROXYTYPE, COMPOUND_SHAPE_PROXYTYPE,
                                &compoundCompound);
}

}  // namespace eng
