// Contact delivery, after every step. Four steps, each over the output of the
// one before, with no allocation once the buffers have grown:
//   gather    Bullet's manifolds -> one hit per collider pair and manifold
//   merge     hits in collider-id order, a pair's manifolds folded into one
//   classify  each pair begun or lasting, its objects found
//   deliver   OnCollisionEnter / OnCollisionStay on both sides
// A hot path: it runs every step for every touching pair someone hears, so
// objects are resolved once per record and step, never per point.
#include <algorithm>
#include <utility>

#include "platform/core/game_object.h"
#include "platform/core/scene.h"
#include "platform/physics/bullet_bridge.h"
#include "platform/physics/collision.h"

namespace eng {

namespace {

// A pair counts as touching when a point is at most this far apart; Bullet
// keeps points a little longer (its breaking threshold) for warm starting.
constexpr btScalar kTouchDistance = 0.01f;

// A collider pair as one sortable number, the lower id first.
uint64_t pairKey(uint32_t a, uint32_t b) {
  return a < b ? (uint64_t(a) << 32 | b) : (uint64_t(b) << 32 | a);
}

bool hears(const GameObject* o) { return o && o->hearsCollisions() && o->activeInHierarchy(); }

// The part a manifold point names. A plain shape has one part, whatever
// index Bullet gives (a triangle, a ground segment).
uint32_t pickPart(size_t parts, int index) {
  if (parts == 1 || index < 0 || static_cast<size_t>(index) >= parts) return 0;
  return static_cast<uint32_t>(index);
}

bool before(const PhysicsWorldImpl::Order& a, const PhysicsWorldImpl::Order& b) {
  return a.key != b.key ? a.key < b.key : a.index < b.index;
}

// Bullet keeps its manifolds in much the same order from step to step, so
// the hits come nearly sorted: an insertion sort does them in about one pass.
// Should they come shuffled, it gives up after a few moves a hit and leaves
// the rest to std::sort (the order is total, so either way ends the same).
void sortOrder(std::vector<PhysicsWorldImpl::Order>& order) {
  using Order = PhysicsWorldImpl::Order;
  const size_t n = order.size();
  size_t budget = 8 * n;
  for (size_t i = 1; i < n; ++i) {
    if (!before(order[i], order[i - 1])) continue;
    Order x = order[i];
    size_t j = i;
    do {
      order[j] = order[j - 1];
      --j;
    } while (j > 0 && before(x, order[j - 1]) && --budget > 0);
    order[j] = x;
    if (budget == 0) {
      std::sort(order.begin(), order.end(), before);
      return;
    }
  }
}

// Handlers may switch objects off as they run; every side is checked again
// just before its turn.
void deliverEvents(const std::vector<PhysicsWorldImpl::Hit>& hitList,
                   const std::vector<PhysicsWorldImpl::Event>& list) {
  auto deliverTo = [](GameObject* target, const Collision& col, bool enter) {
    // By index: a handler may add components to its own object. None
    // before the first handler can hear.
    const auto& comps = target->components();
    for (size_t i = target->firstCollisionHandler(); i < comps.size(); ++i) {
      Component* c = comps[i].get();
      if (!c->enabled() || !c->hearsCollisions()) continue;
      // A handler never runs before its component's Start, which may switch
      // the component off.
      if (!c->started()) {
        target->scene().startEarly(*c);
        if (!c->enabled()) continue;
      }
      if (enter) {
        c->OnCollisionEnter(col);
      } else {
        c->OnCollisionStay(col);
      }
    }
  };
  for (const PhysicsWorldImpl::Event& ev : list) {
    GameObject* a = ev.a;
    GameObject* b = ev.b;
    if (!a || !b) continue;
    GameObject* ba = ev.bodyA;
    GameObject* bb = ev.bodyB;
    // The part that touched may have no handler where another part of its body has.
    const bool hearsA = hears(a);
    if (!hearsA && !hears(b) && !(ba != a && hears(ba)) && !(bb != b && hears(bb))) continue;
    const PhysicsWorldImpl::Hit& h = hitList[ev.hit];
    bool enter = ev.enter;
    Collision col;
    col.impulse = h.impulse;
    // Side a: the other is b.
    col.self = a;
    col.other = b;
    col.otherBody = ev.rbB;
    col.point = fromBt(h.point);
    col.normal = fromBt(h.normal);
    col.relativeVelocity = fromBt(h.velB - h.velA);
    if (hearsA) deliverTo(a, col, enter);
    if (ba != a && hears(ba)) deliverTo(ba, col, enter);
    // Side b. Handlers destroy nothing before the frame ends, so both objects
    // are still there; one may have been switched off, which the checks see.
    col.self = b;
    col.other = a;
    col.otherBody = ev.rbA;
    col.normal = fromBt(-h.normal);
    col.relativeVelocity = fromBt(h.velA - h.velB);
    if (hears(b)) deliverTo(b, col, enter);
    if (bb != b && hears(bb)) deliverTo(bb, col, enter);
  }
}

}  // namespace

void PhysicsWorldImpl::findLive(ContactRecord& c) {
  c.heardBefore = c.liveStamp == stepStamp - 1 && c.liveHears;
  c.liveStamp = stepStamp;
  // Nothing freed, switched or given a handler since they were found: they stand.
  const uint64_t epoch = scene ? scene->liveEpoch() : 0;
  if (epoch != 0 && c.liveEpoch == epoch) return;
  c.liveEpoch = epoch;
  c.liveBody = c.bodyObject.resolve();
  c.liveHears = hears(c.liveBody);
  for (ContactRecord::Part& p : c.parts) {
    p.live = p.object.resolve();
    c.liveHears = c.liveHears || hears(p.live);
  }
}

namespace {

// A point's share of a hit it folds into: its impulse, and its place when
// it is the nearest so far.
void fold(PhysicsWorldImpl::Hit& h, const btManifoldPoint& pt, bool swap) {
  h.impulse += pt.getAppliedImpulse();
  h.persisted = h.persisted || pt.getLifeTime() > 1;
  if (pt.getDistance() < h.distance) {
    h.distance = pt.getDistance();
    h.point = swap ? pt.getPositionWorldOnA() : pt.getPositionWorldOnB();
    h.normal = swap ? -pt.m_normalWorldOnB : pt.m_normalWorldOnB;
  }
}

}  // namespace

PhysicsWorldImpl::Hit& PhysicsWorldImpl::newHit(const btPersistentManifold& m,
                                                const btManifoldPoint& pt, uint64_t key, bool swap,
                                                int r0, uint32_t i0, int r1, uint32_t i1) {
  const auto index = static_cast<uint32_t>(hits.size());
  order.push_back({key, index});
  Hit& h = hits.emplace_back();
  h.key = key;
  const btRigidBody* b0 = btRigidBody::upcast(m.getBody0());
  const btRigidBody* b1 = btRigidBody::upcast(m.getBody1());
  btVector3 at = pt.getPositionWorldOnB();
  btVector3 v0 =
      b0 ? b0->getVelocityInLocalPoint(at - b0->getCenterOfMassPosition()) : btVector3(0, 0, 0);
  btVector3 v1 =
      b1 ? b1->getVelocityInLocalPoint(at - b1->getCenterOfMassPosition()) : btVector3(0, 0, 0);
  if (swap) {
    std::swap(r0, r1);
    std::swap(i0, i1);
    std::swap(v0, v1);
  }
  h.recA = r0;
  h.partA = i0;
  h.velA = v0;
  h.recB = r1;
  h.partB = i1;
  h.velB = v1;
  // m_normalWorldOnB points from body 1 towards body 0.
  h.point = swap ? pt.getPositionWorldOnA() : pt.getPositionWorldOnB();
  h.normal = swap ? -pt.m_normalWorldOnB : pt.m_normalWorldOnB;
  h.impulse = pt.getAppliedImpulse();
  h.distance = pt.getDistance();
  h.persisted = pt.getLifeTime() > 1;
  return h;
}

void PhysicsWorldImpl::gatherHits() {
  hits.clear();
  order.clear();
  const int n = dispatcher.getNumManifolds();
  btPersistentManifold* const* manifolds = dispatcher.getInternalManifoldPointer();
  for (int i = 0; i < n; ++i) {
    const btPersistentManifold& m = *manifolds[i];
    const int np = m.getNumContacts();
    if (np == 0) continue;
    int r0 = m.getBody0()->getUserIndex(), r1 = m.getBody1()->getUserIndex();
    if (r0 < 0 || r1 < 0) continue;
    if (!records[static_cast<size_t>(r0)].dynamic && !records[static_cast<size_t>(r1)].dynamic)
      continue;
    const ContactRecord& c0 = liveOf(r0);
    const ContactRecord& c1 = liveOf(r1);
    if (c0.parts.empty() || c1.parts.empty()) continue;
    // A pair nobody hears (the frame on the road, props) ends here.
    if (!c0.liveHears && !c1.liveHears) continue;
    // Sizes read once: the compiler can't know the stores below leave them be.
    const size_t n0 = c0.parts.size(), n1 = c1.parts.size();
    const ContactRecord::Part* parts0 = c0.parts.data();
    const ContactRecord::Part* parts1 = c1.parts.data();
    if (n0 == 1 && n1 == 1) {
      // Two plain shapes (box on box): one pair, every point folds into one hit.
      const uint32_t id0 = parts0[0].colliderId, id1 = parts1[0].colliderId;
      if (id0 == id1) continue;
      int j = 0;
      while (j < np && m.getContactPoint(j).getDistance() > kTouchDistance) ++j;
      if (j == np) continue;
      const bool swap = id1 < id0;
      Hit& h = newHit(m, m.getContactPoint(j), pairKey(id0, id1), swap, r0, 0, r1, 0);
      for (++j; j < np; ++j) {
        const btManifoldPoint& pt = m.getContactPoint(j);
        if (pt.getDistance() <= kTouchDistance) fold(h, pt, swap);
      }
      continue;
    }
    const size_t first = hits.size();
    for (int j = 0; j < np; ++j) {
      const btManifoldPoint& pt = m.getContactPoint(j);
      if (pt.getDistance() > kTouchDistance) continue;
      uint32_t i0 = pickPart(n0, pt.m_index0), i1 = pickPart(n1, pt.m_index1);
      uint32_t id0 = parts0[i0].colliderId, id1 = parts1[i1].colliderId;
      if (id0 == id1) continue;
      bool swap = id1 < id0;
      uint64_t key = pairKey(id0, id1);
      // Points of one manifold usually share a pair: fold them together.
      Hit* same = nullptr;
      for (Hit *k = hits.data() + first, *end = hits.data() + hits.size(); k != end; ++k)
        if (k->key == key) same = k;
      if (same) {
        fold(*same, pt, swap);
      } else {
        newHit(m, pt, key, swap, r0, i0, r1, i1);
      }
    }
  }
}

void PhysicsWorldImpl::mergePairs() {
  // Sort small keys, not the hits: pairs come out in collider-id order,
  // whatever order Bullet keeps its manifolds in.
  sortOrder(order);
  // Pairs reported by several manifolds (compound children, ground segments)
  // go into the first of them. At most one event and pair per hit: both
  // lists are sized once and cut to what was made.
  events.resize(order.size());
  currentPairs.resize(order.size());
  Event* ev = events.data();
  uint64_t* pair = currentPairs.data();
  Hit* hitData = hits.data();
  Hit* merged = nullptr;  // the hit the current pair folds into
  // Both lists are in key order: one walk through the last step's pairs.
  const uint64_t* before = previousPairs.data();
  const uint64_t* beforeEnd = before + previousPairs.size();
  for (const Order& o : order) {
    const Hit& h = hitData[o.index];
    if (merged && merged->key == h.key) {
      Hit& e = *merged;
      e.impulse += h.impulse;
      e.persisted = e.persisted || h.persisted;
      if (h.distance < e.distance) {
        e.distance = h.distance;
        e.point = h.point;
        e.normal = h.normal;
      }
      continue;
    }
    merged = &hitData[o.index];
    *pair++ = h.key;
    ev->hit = o.index;
    while (before != beforeEnd && *before < h.key) ++before;
    const ContactRecord& la = records[static_cast<size_t>(h.recA)];
    const ContactRecord& lb = records[static_cast<size_t>(h.recB)];
    if (la.heardBefore || lb.heardBefore) {
      ev->enter = !(before != beforeEnd && *before == h.key);
    } else {
      // Nobody heard the pair at the last step: a handler that has just come
      // hears it begin unless Bullet kept the points of the pair's first hit
      // (that hit alone, before the pair's other manifolds are merged into it).
      ev->enter = !h.persisted;
    }
    ev->a = la.parts[h.partA].live;
    ev->b = lb.parts[h.partB].live;
    ev->bodyA = la.liveBody;
    ev->bodyB = lb.liveBody;
    // Components live as long as their object: a live body object means a
    // live body.
    ev->rbA = la.liveBody ? la.body.rawUnchecked() : nullptr;
    ev->rbB = lb.liveBody ? lb.body.rawUnchecked() : nullptr;
    ++ev;
  }
  events.resize(static_cast<size_t>(ev - events.data()));
  currentPairs.resize(static_cast<size_t>(pair - currentPairs.data()));
}

void PhysicsWorldImpl::deliverContacts() {
  // Objects are found before any handler runs (they are freed only at the
  // end of the frame, so what is found stays valid).
  ++stepStamp;
  if (scene && scene->collisionHandlerCount() == 0) {
    // Nobody can hear a contact: no pair is heard at this step.
    previousPairs.clear();
    return;
  }
  gatherHits();
  mergePairs();
  previousPairs.swap(currentPairs);
  // Handlers may change the world (and even step it again); work from lists
  // of this step's contacts that nothing else touches, and hand the buffers
  // back afterwards so no step allocates.
  std::vector<Hit> hitList;
  std::vector<Event> list;
  hitList.swap(hits);
  list.swap(events);
  deliverEvents(hitList, list);
  list.clear();
  hitList.clear();
  if (events.capacity() < list.capacity()) events.swap(list);  // keep the capacity
  if (hits.capacity() < hitList.capacity()) hits.swap(hitList);
}

}  // namespace eng
