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
}  // namespace

void PhysicsWorldImpl::deliverEvents(const std::vector<Hit>& hitList,
                                     const std::vector<Event>& list,
                                     const std::vector<ContactMotion>& motionList) {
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
  // One Collision, its fields all written again for each event.
  Collision col;
  col.motions_ = motionList.data();
  for (const PhysicsWorldImpl::Event& ev : list) {
    const PhysicsWorldImpl::Hit& h = hitList[ev.hit];
    // The sides are read from the hit where they are needed rather than held:
    // held, they would have to be kept aside across every handler's call.
    const ContactSides& sides = h.sides;
    if (!sides.a || !sides.b) continue;
    // The part that touched may have no handler where another part of its body has.
    if (!hears(sides.a) && !hears(sides.b) && !(sides.bodyA != sides.a && hears(sides.bodyA)) &&
        !(sides.bodyB != sides.b && hears(sides.bodyB)))
      continue;
    const bool enter = ev.enter;
    col.contact_ = &h;
    col.otherIsA_ = false;
    col.impulse = h.impulse;
    // Side a: the other is b.
    col.self = sides.a;
    col.other = sides.b;
    col.otherBody = sides.rbB;
    col.point = fromBt(h.point);
    col.normal = fromBt(h.normal);
    if (hears(sides.a)) deliverTo(sides.a, col, enter);
    if (sides.bodyA != sides.a && hears(sides.bodyA)) deliverTo(sides.bodyA, col, enter);
    // Side b. Handlers destroy nothing before the frame ends, so both objects
    // are still there; one may have been switched off, which the checks see.
    col.self = sides.b;
    col.other = sides.a;
    col.otherBody = sides.rbA;
    col.normal = fromBt(-h.normal);
    col.otherIsA_ = true;
    if (hears(sides.b)) deliverTo(sides.b, col, enter);
    if (sides.bodyB != sides.b && hears(sides.bodyB)) deliverTo(sides.bodyB, col, enter);
  }
}

void PhysicsWorldImpl::stampLive(ContactRecord& c, size_t record, const btCollisionObject* o) {
  c.heardBefore = c.liveStamp == stepStamp - 1 && c.liveHears;
  c.liveStamp = stepStamp;
  ContactMotion::take(o, motions[record]);
  if (liveEpoch == 0 || c.liveEpoch != liveEpoch) findLive(c);
}

void PhysicsWorldImpl::findLive(ContactRecord& c) {
  c.liveEpoch = liveEpoch;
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
[[gnu::always_inline]] inline void fold(PhysicsWorldImpl::Hit& h, const btManifoldPoint& pt,
                                        bool swap) {
  h.impulse += pt.getAppliedImpulse();
  h.persisted = h.persisted || pt.getLifeTime() > 1;
  if (pt.getDistance() < h.distance) {
    h.distance = pt.getDistance();
    h.point = swap ? pt.getPositionWorldOnA() : pt.getPositionWorldOnB();
    h.normal = swap ? -pt.m_normalWorldOnB : pt.m_normalWorldOnB;
  }
}

}  // namespace

PhysicsWorldImpl::Hit& PhysicsWorldImpl::newHit(uint32_t index, const btManifoldPoint& pt,
                                                const ManifoldPair& pair, bool heard) {
  const uint64_t key = pair.key;
  const bool swap = pair.swap;
  order[index] = Order(key, index);
  Hit& h = hits[index];
  h.key = key;
  h.sides = pair.sides;
  h.motionA = static_cast<uint32_t>(swap ? pair.r1 : pair.r0);
  h.motionB = static_cast<uint32_t>(swap ? pair.r0 : pair.r1);
  h.at = pt.getPositionWorldOnB();
  // m_normalWorldOnB points from body 1 towards body 0.
  h.point = swap ? pt.getPositionWorldOnA() : pt.getPositionWorldOnB();
  h.normal = swap ? -pt.m_normalWorldOnB : pt.m_normalWorldOnB;
  h.impulse = pt.getAppliedImpulse();
  h.distance = pt.getDistance();
  h.persisted = pt.getLifeTime() > 1;
  h.heard = heard;
  return h;
}

namespace {

// The objects of a hit between part i0 of record c0 and part i1 of c1.
ContactSides sidesOf(const ContactRecord& c0, uint32_t i0, const ContactRecord& c1, uint32_t i1,
                     bool swap) {
  const ContactRecord& ra = swap ? c1 : c0;
  const ContactRecord& rb = swap ? c0 : c1;
  ContactSides s;
  s.a = ra.parts[swap ? i1 : i0].live;
  s.b = rb.parts[swap ? i0 : i1].live;
  s.bodyA = ra.liveBody;
  s.bodyB = rb.liveBody;
  // Components live as long as their object: a live body object means a
  // live body.
  s.rbA = ra.liveBody ? ra.body.rawUnchecked() : nullptr;
  s.rbB = rb.liveBody ? rb.body.rawUnchecked() : nullptr;
  return s;
}

}  // namespace

int ManifoldDispatcher::newSlot() {
  if (free_.empty()) {
    pairs_.emplace_back();
    return static_cast<int>(pairs_.size() - 1);
  }
  const int slot = free_.back();
  free_.pop_back();
  return slot;
}

void ManifoldDispatcher::releaseManifold(btPersistentManifold* m) {
  if (m->m_companionIdA > 0) {
    const int slot = m->m_companionIdA - 1;
    // The next manifold to take the slot works its pair out afresh.
    pairs_[static_cast<size_t>(slot)] = ManifoldPair{};
    free_.push_back(slot);
    m->m_companionIdA = 0;
  }
  btCollisionDispatcher::releaseManifold(m);
}

void PhysicsWorldImpl::resolvePair(const btPersistentManifold& m, ManifoldPair& p) {
  p.body0 = m.getBody0();
  p.body1 = m.getBody1();
  p.stamp = pairStamp;
  p.kind = ManifoldPair::kIgnored;
  p.r0 = p.body0->getUserIndex();
  p.r1 = p.body1->getUserIndex();
  p.c0 = p.c1 = nullptr;
  if (p.r0 < 0 || p.r1 < 0) return;
  if (!records[static_cast<size_t>(p.r0)].dynamic && !records[static_cast<size_t>(p.r1)].dynamic)
    return;
  p.kind = ManifoldPair::kQuiet;
  // Records move only when one is made, which moves the version on.
  p.c0 = &records[static_cast<size_t>(p.r0)];
  p.c1 = &records[static_cast<size_t>(p.r1)];
  const ContactRecord& c0 = liveOf(*p.c0, p.r0, p.body0);
  const ContactRecord& c1 = liveOf(*p.c1, p.r1, p.body1);
  if (c0.parts.empty() || c1.parts.empty()) return;
  // A pair nobody hears (the frame on the road, props) ends here.
  if (!c0.liveHears && !c1.liveHears) return;
  if (c0.parts.size() != 1 || c1.parts.size() != 1) {
    p.kind = ManifoldPair::kParts;
    return;
  }
  const uint32_t id0 = c0.parts[0].colliderId, id1 = c1.parts[0].colliderId;
  if (id0 == id1) return;
  p.kind = ManifoldPair::kPlain;
  p.swap = id1 < id0;
  p.key = pairKey(id0, id1);
  p.sides = sidesOf(c0, 0, c1, 0, p.swap);
}

void PhysicsWorldImpl::gatherHits() {
  // With no scene to tell when objects come and go, nothing is kept.
  const uint64_t epoch = scene ? scene->liveEpoch() : 0;
  liveEpoch = epoch;
  if (epoch == 0 || epoch != stampEpoch || recordsVersion != stampVersion) {
    ++pairStamp;
    stampEpoch = epoch;
    stampVersion = recordsVersion;
  }
  const int n = dispatcher.getNumManifolds();
  btPersistentManifold* const* manifolds = dispatcher.getInternalManifoldPointer();
  // A hit takes at least one of a manifold's points: room for them all, made
  // without zeroing, and cut to what was made at the end.
  const size_t most = static_cast<size_t>(n) * MANIFOLD_CACHE_SIZE;
  hits.resize(most);
  order.resize(most);
  // By record: each is looked at, and its motion taken, once a step.
  motions.resize(records.size());
  uint32_t made = 0;
  // The pair of a compound side's hit being made: the manifold's records, a
  // part of each (made once, not per manifold).
  ManifoldPair part;
  for (int i = 0; i < n; ++i) {
    btPersistentManifold& m = *manifolds[i];
    const int np = m.getNumContacts();
    if (np == 0) continue;
    ManifoldPair& p = dispatcher.pairOf(m);
    if (p.stamp != pairStamp || p.body0 != m.getBody0() || p.body1 != m.getBody1())
      resolvePair(m, p);
    if (p.kind == ManifoldPair::kIgnored) continue;
    // Both records are looked at every step they touch, heard or not: that
    // is what tells a pair begun from one lasting.
    const ContactRecord& c0 = liveOf(*p.c0, p.r0, p.body0);
    const ContactRecord& c1 = liveOf(*p.c1, p.r1, p.body1);
    if (p.kind == ManifoldPair::kQuiet) continue;
    const bool heard = c0.heardBefore || c1.heardBefore;
    if (p.kind == ManifoldPair::kPlain) {
      // Two plain shapes (box on box): one pair, every point folds into one hit.
      int j = 0;
      while (j < np && m.getContactPoint(j).getDistance() > kTouchDistance) ++j;
      if (j == np) continue;
      const bool swap = p.swap;
      Hit& h = newHit(made++, m.getContactPoint(j), p, heard);
      for (++j; j < np; ++j) {
        const btManifoldPoint& pt = m.getContactPoint(j);
        if (pt.getDistance() <= kTouchDistance) fold(h, pt, swap);
      }
      continue;
    }
    // Sizes read once: the compiler can't know the stores below leave them be.
    const size_t n0 = c0.parts.size(), n1 = c1.parts.size();
    const ContactRecord::Part* parts0 = c0.parts.data();
    const ContactRecord::Part* parts1 = c1.parts.data();
    const uint32_t first = made;
    part.r0 = p.r0;
    part.r1 = p.r1;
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
      for (Hit *k = hits.data() + first, *end = hits.data() + made; k != end; ++k)
        if (k->key == key) same = k;
      if (same) {
        fold(*same, pt, swap);
      } else {
        part.key = key;
        part.swap = swap;
        part.sides = sidesOf(c0, i0, c1, i1, swap);
        newHit(made++, pt, part, heard);
      }
    }
  }
  hits.resize(made);
  order.resize(made);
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
    if (h.heard) {
      ev->enter = !(before != beforeEnd && *before == h.key);
    } else {
      // Nobody heard the pair at the last step: a handler that has just come
      // hears it begin unless Bullet kept the points of the pair's first hit
      // (that hit alone, before the pair's other manifolds are merged into it).
      ev->enter = !h.persisted;
    }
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
  std::vector<ContactMotion> motionList;
  hitList.swap(hits);
  list.swap(events);
  motionList.swap(motions);
  deliverEvents(hitList, list, motionList);
  list.clear();
  hitList.clear();
  if (events.capacity() < list.capacity()) events.swap(list);  // keep the capacity
  if (hits.capacity() < hitList.capacity()) hits.swap(hitList);
  if (motions.capacity() < motionList.capacity()) motions.swap(motionList);
}

Vec3 Collision::relativeVelocity() const {
  if (!contact_) return {};
  const auto& h = *static_cast<const PhysicsWorldImpl::Hit*>(contact_);
  const auto* m = static_cast<const ContactMotion*>(motions_);
  const btVector3 va = m[h.motionA].at(h.at), vb = m[h.motionB].at(h.at);
  return fromBt(otherIsA_ ? va - vb : vb - va);
}

}  // namespace eng
