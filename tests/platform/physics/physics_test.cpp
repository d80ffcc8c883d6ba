#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/physics/bullet_bridge.h"
#include "platform/physics/collider.h"
#include "platform/physics/collision.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"

using namespace eng;

namespace {

constexpr float kStep = eng::Time::fixedDeltaTime;  // one frame = one physics step

// Writes down each contact event it receives, with the frame it came in.
struct ContactLog : Component {
  struct Entry {
    bool enter;
    uint64_t frame;
    std::string other, otherTag, self;
    RigidBody* otherBody;
    Vec3 normal;
  };
  std::vector<Entry> entries;
  std::function<void(const Collision&)> onEnter;
  void OnCollisionEnter(const Collision& c) override {
    record(true, c);
    if (onEnter) onEnter(c);
  }
  void OnCollisionStay(const Collision& c) override { record(false, c); }
  void record(bool enter, const Collision& c) {
    entries.push_back({enter, time().frameCount, c.other->name(), c.other->tag(), c.self->name(),
                       c.otherBody, c.normal});
  }
  int count(bool enter, std::string_view other = {}) const {
    int n = 0;
    for (auto& e : entries) n += (e.enter == enter && (other.empty() || e.other == other)) ? 1 : 0;
    return n;
  }
};

GameObject& flatGround(Scene& s, float y = 0) {
  GameObject& g = s.createObject("Ground");
  auto& col = g.addComponent<GroundProfileCollider>();
  col.profile = {{-50, y}, {0, y}, {50, y}};
  return g;
}

GameObject& box(Scene& s, std::string name, Vec3 at, Vec3 size = {1, 1, 1}, float mass = 1) {
  Scene::BuildScope scope(s);
  GameObject& o = s.createObject(std::move(name));
  o.setPosition(at);
  o.addComponent<BoxCollider>().size = size;
  o.addComponent<RigidBody>().setMass(mass);
  return o;
}

void run(Scene& s, int frames) {
  for (int i = 0; i < frames; ++i) s.frame(kStep);
}

}  // namespace

TEST(Contacts, BeginOnceThenPersistEachStepAndStopAfterSeparation) {
  Scene s;
  PhysicsWorld::install(s);
  flatGround(s);
  GameObject& b = box(s, "Crate", {0, 0.6f, 0});
  auto& log = b.addComponent<ContactLog>();

  run(s, 30);
  ASSERT_EQ(log.count(true, "Ground"), 1);
  uint64_t began = log.entries.front().frame;
  EXPECT_TRUE(log.entries.front().enter);
  // One event per step from then on: the first an Enter, every later one a Stay.
  EXPECT_EQ(log.entries.size(), 30 - began + 1);
  for (size_t i = 1; i < log.entries.size(); ++i) {
    EXPECT_FALSE(log.entries[i].enter);
    EXPECT_EQ(log.entries[i].frame, log.entries[i - 1].frame + 1);
  }
  EXPECT_EQ(log.entries.front().otherBody, nullptr);  // the ground is static
  EXPECT_GT(log.entries.back().normal.y, 0.9f);       // from the ground up towards the box

  // Lift it well clear: the events stop.
  b.getComponent<RigidBody>()->setUseGravity(false);
  b.setPosition({0, 5, 0});
  b.getComponent<RigidBody>()->setVelocity({});
  log.entries.clear();
  run(s, 5);
  EXPECT_TRUE(log.entries.empty());

  // Touching again begins a new contact.
  b.getComponent<RigidBody>()->setUseGravity(true);
  run(s, 80);
  EXPECT_EQ(log.count(true, "Ground"), 1);
  EXPECT_GT(log.count(false, "Ground"), 10);
}

// Hears nothing.
struct Quiet : Component {};

TEST(Contacts, EveryHandlerOnAnObjectHearsWhereverItSitsAmongItsComponents) {
  Scene s;
  PhysicsWorld::install(s);
  flatGround(s);
  GameObject& b = box(s, "Crate", {0, 0.6f, 0});  // a collider and a body first
  auto& first = b.addComponent<ContactLog>();
  b.addComponent<Quiet>();
  auto& second = b.addComponent<ContactLog>();
  run(s, 30);
  ASSERT_EQ(first.count(true, "Ground"), 1);
  EXPECT_EQ(second.count(true, "Ground"), 1);
  EXPECT_GT(first.count(false, "Ground"), 5);
  EXPECT_EQ(first.entries.size(), second.entries.size());
}

TEST(Contacts, ChildColliderOfCompoundReportsItsOwnObjectAndTagOnBothSides) {
  Scene s;
  PhysicsWorld::install(s);
  flatGround(s);
  GameObject* truck;
  {
    Scene::BuildScope scope(s);
    truck = &s.createObject("Truck");
    truck->setPosition({0, 1, 0});
    truck->addComponent<RigidBody>().setMass(100);
    GameObject& chassis = s.createObject("Chassis", truck);
    chassis.addComponent<BoxCollider>().size = {4, 0.5f, 2};
    GameObject& cab = s.createObject("Cab", truck);
    cab.setTag("Player");
    cab.setLocalPosition({1.5f, 1, 0});
    cab.addComponent<BoxCollider>().size = {1, 1.5f, 2};
  }
  auto& truckLog = truck->addComponent<ContactLog>();
  auto& cabLog = truck->findChild("Cab")->addComponent<ContactLog>();
  // A ball dropped on the cab only.
  GameObject& ball = s.createObject("Ball");
  ball.setPosition({1.5f, 3.2f, 0});
  ball.addComponent<SphereCollider>().radius = 0.3f;
  ball.addComponent<RigidBody>().setMass(1);
  auto& ballLog = ball.addComponent<ContactLog>();

  run(s, 40);
  ASSERT_GE(ballLog.count(true), 1);
  const auto& hit = ballLog.entries.front();
  EXPECT_EQ(hit.other, "Cab");
  EXPECT_EQ(hit.otherTag, "Player");
  EXPECT_EQ(hit.otherBody, truck->getComponent<RigidBody>());
  // The cab's own object and the body's object both hear it, as the cab.
  EXPECT_EQ(cabLog.count(true, "Ball"), 1);
  EXPECT_EQ(truckLog.count(true, "Ball"), 1);
  for (auto& e : truckLog.entries) {
    if (e.other == "Ball") {
      EXPECT_EQ(e.self, "Cab");
    }
  }
  // The chassis on the ground reaches the truck's object as the chassis.
  bool chassisOnGround = false;
  for (auto& e : truckLog.entries) chassisOnGround |= e.other == "Ground" && e.self == "Chassis";
  EXPECT_TRUE(chassisOnGround);
  // A tag change is seen by the next event at once.
  truck->findChild("Cab")->setTag("Untagged");
  ballLog.entries.clear();
  run(s, 1);
  ASSERT_FALSE(ballLog.entries.empty());
  EXPECT_EQ(ballLog.entries.back().otherTag, "Untagged");
}

// Events go only to components with handlers of their own, found through the
// type each was added as (inherited handlers count).
struct QuietPart : Component {
  void Update() override {}
};
struct StayCounter : Component {
  int stays = 0;
  void OnCollisionStay(const Collision&) override { ++stays; }
};
struct InheritedStay : StayCounter {};
static_assert(!detail::hearsCollisions<QuietPart>() && !detail::hearsCollisions<RigidBody>());
static_assert(detail::hearsCollisions<StayCounter>() && detail::hearsCollisions<InheritedStay>() &&
              detail::hearsCollisions<ContactLog>());

TEST(Contacts, AHandlerAddedWhileTouchingHearsTheRestOfTheContact) {
  Scene s;
  PhysicsWorld::install(s);
  flatGround(s);
  GameObject& crate = box(s, "Crate", {0, 0.6f, 0});
  crate.addComponent<QuietPart>();
  run(s, 30);
  EXPECT_FALSE(crate.hearsCollisions());
  auto& late = crate.addComponent<InheritedStay>();
  EXPECT_TRUE(crate.hearsCollisions());
  run(s, 10);
  EXPECT_EQ(late.stays, 10);

  // A crate that nobody heard lands while its first handler is being added:
  // to that handler the contact begins. One that left the ground unheard and
  // came back begins again.
  GameObject& other = box(s, "Other", {3, 0.6f, 0});
  other.addComponent<QuietPart>();
  run(s, 30);
  other.setPosition({3, 5, 0});
  other.getComponent<RigidBody>()->setVelocity({});
  run(s, 3);
  auto& log = other.addComponent<ContactLog>();
  run(s, 80);
  EXPECT_EQ(log.count(true, "Ground"), 1);
  ASSERT_FALSE(log.entries.empty());
  EXPECT_TRUE(log.entries.front().enter);
}

// Writes down its hooks in the order they run.
struct HookLog : Component {
  std::vector<std::string> calls;
  bool offAtStart = false;
  void Start() override {
    calls.push_back("Start");
    if (offAtStart) setEnabled(false);
  }
  void Update() override { calls.push_back("Update"); }
  void OnCollisionEnter(const Collision&) override { calls.push_back("Contact"); }
  void OnCollisionStay(const Collision&) override { calls.push_back("Contact"); }
};

// Physics comes first in a frame, so a handler added after the last Update
// hears contacts before its first tick: its Start runs ahead of them, once,
// and one that its Start switches off hears nothing.
TEST(Contacts, AHandlersStartRunsBeforeItsFirstContactAndOnlyOnce) {
  Scene s;
  PhysicsWorld::install(s);
  flatGround(s);
  GameObject& crate = box(s, "Crate", {0, 0.6f, 0});
  run(s, 30);
  auto& on = crate.addComponent<HookLog>();
  auto& off = crate.addComponent<HookLog>();
  off.offAtStart = true;
  run(s, 2);
  EXPECT_EQ(on.calls,
            (std::vector<std::string>{"Start", "Contact", "Update", "Contact", "Update"}));
  EXPECT_EQ(off.calls, std::vector<std::string>{"Start"});
}

// Contacts come in the order of the colliders' creation, whatever order
// Bullet finds the pairs in: a row of boxes made in a shuffled order, side by
// side on the ground and pressed together.
TEST(Contacts, EachStepDeliversPairsInColliderOrderWhateverOrderTheyTouchIn) {
  Scene s;
  PhysicsWorld::install(s);
  flatGround(s);
  struct Log : Component {
    std::vector<std::pair<std::string, std::string>>* out = nullptr;
    void OnCollisionEnter(const Collision& c) override {
      out->push_back({c.self->name(), c.other->name()});
    }
    void OnCollisionStay(const Collision& c) override { OnCollisionEnter(c); }
  };
  std::vector<std::pair<std::string, std::string>> delivered;
  // Made in this order, standing at these slots along x.
  const int slots[] = {7, 2, 11, 0, 9, 4, 13, 1, 6, 12, 3, 10, 5, 8};
  const int n = static_cast<int>(std::size(slots));
  std::vector<int> made(n);  // slot -> when it was made (0 = the ground)
  for (int i = 0; i < n; ++i) {
    made[static_cast<size_t>(slots[i])] = i + 1;
    GameObject& b = box(s, std::to_string(i + 1), {slots[i] * 0.999f, 0.5f, 0});
    b.addComponent<Log>().out = &delivered;
  }
  auto order = [](const std::string& name) { return name == "Ground" ? 0 : std::stoi(name); };
  int checked = 0;
  for (int f = 0; f < 30; ++f) {
    delivered.clear();
    s.frame(kStep);
    // Each pair, lower first; consecutive entries of one pair are its two sides.
    std::pair<int, int> last{-1, -1};
    for (auto& [self, other] : delivered) {
      int a = order(self), b = order(other);
      std::pair<int, int> key{std::min(a, b), std::max(a, b)};
      EXPECT_LE(last, key) << "frame " << f << ": " << self << " / " << other;
      last = key;
      ++checked;
    }
  }
  // The ground under every box and the neighbours beside it.
  EXPECT_GT(checked, 30 * n);
}

TEST(Contacts, HandlersMayDestroyAndFreezeBodiesWhileEventsAreDelivered) {
  Scene s;
  PhysicsWorld::install(s);
  flatGround(s);
  // Three boxes land in the same step; each handler freezes its box and asks
  // for the box on its left to be destroyed.
  std::vector<GameObject*> boxes;
  for (int i = 0; i < 3; ++i)
    boxes.push_back(&box(s, "B" + std::to_string(i), {i * 2.0f, 0.6f, 0}));
  std::vector<std::string> enters;  // outlives the logs of destroyed boxes
  for (int i = 0; i < 3; ++i) {
    auto& log = boxes[i]->addComponent<ContactLog>();
    GameObject* left = i > 0 ? boxes[i - 1] : nullptr;
    GameObject* self = boxes[i];
    log.onEnter = [&s, &enters, left, self](const Collision& c) {
      enters.push_back(self->name() + ">" + c.other->name());
      self->getComponent<RigidBody>()->setKinematic(true);
      if (left) s.destroy(*left);
    };
  }
  Ref<GameObject> first(boxes[0]);
  Ref<GameObject> last(boxes[2]);
  auto& lastLog = *boxes[2]->getComponent<ContactLog>();
  run(s, 40);
  EXPECT_EQ(enters, (std::vector<std::string>{"B0>Ground", "B1>Ground", "B2>Ground"}));
  EXPECT_FALSE(first);  // destroyed at the end of that frame
  ASSERT_TRUE(last);
  // A kinematic box touching static ground makes no more events, and holds its place.
  EXPECT_EQ(lastLog.entries.size(), 1u);
  Vec3 p = last->position();
  run(s, 10);
  EXPECT_EQ(last->position(), p);
  EXPECT_EQ(lastLog.entries.size(), 1u);
}

namespace {

GameObject& floorBox(Scene& s, std::string name, float x) {
  GameObject& f = s.createObject(std::move(name));
  f.setPosition({x, 0, 0});
  f.addComponent<BoxCollider>().size = {3, 1, 3};
  return f;
}

}  // namespace

// A contact that ends frees what Bullet kept for it; the next one to begin
// may take its place, and must name its own objects.
TEST(Contacts, APairThatBeginsWhereAnotherEndedReportsItsOwnObjects) {
  Scene s;
  PhysicsWorld::install(s);
  floorBox(s, "Left", 0);
  floorBox(s, "Right", 10);
  GameObject& a = box(s, "A", {0, 1, 0});
  GameObject& b = box(s, "B", {10, 4, 0});  // held clear of its floor
  auto& logA = a.addComponent<ContactLog>();
  auto& logB = b.addComponent<ContactLog>();
  auto* rbA = a.getComponent<RigidBody>();
  auto* rbB = b.getComponent<RigidBody>();
  rbB->setUseGravity(false);
  run(s, 30);
  ASSERT_GT(logA.count(false, "Left"), 10);
  ASSERT_TRUE(logB.entries.empty());

  // A leaves its floor for good; then B drops onto the other.
  rbA->setUseGravity(false);
  a.setPosition({0, 20, 0});
  rbA->setVelocity({});
  run(s, 2);
  logA.entries.clear();
  rbB->setUseGravity(true);
  run(s, 60);
  EXPECT_TRUE(logA.entries.empty());
  EXPECT_EQ(logB.count(true, "Right"), 1);
  EXPECT_GT(logB.count(false, "Right"), 10);
  EXPECT_EQ(logB.count(true) + logB.count(false), static_cast<int>(logB.entries.size()));
  for (auto& e : logB.entries) EXPECT_EQ(e.other, "Right");
}

// What a lasting contact found for its pair goes with the objects: a side
// that gains a handler hears it from the next step, and a freed one no more.
TEST(Contacts, ALastingContactFollowsAHandlerAddedToEitherSideAndAnObjectFreed) {
  Scene s;
  PhysicsWorld::install(s);
  GameObject& floor = floorBox(s, "Floor", 0);
  GameObject& crate = box(s, "Crate", {0, 1, 0});
  // A handler elsewhere: contacts are looked at every step.
  floorBox(s, "Far", 10);
  box(s, "Bystander", {10, 1, 0}).addComponent<ContactLog>();
  run(s, 20);  // the crate resting, heard by nobody
  auto& floorLog = floor.addComponent<ContactLog>();
  run(s, 5);
  // Bullet kept the points from before: to a late handler the contact lasts.
  EXPECT_EQ(floorLog.count(false, "Crate"), 5);
  EXPECT_EQ(floorLog.count(true), 0);
  for (auto& e : floorLog.entries) EXPECT_EQ(e.self, "Floor");

  s.destroy(crate);
  run(s, 1);  // freed as this frame ends
  floorLog.entries.clear();
  run(s, 5);
  EXPECT_TRUE(floorLog.entries.empty());
}

// What a lasting contact keeps of its pair stays right when the bodies made
// beside it outgrow the world's tables (and move them) while it lasts.
TEST(Contacts, ALastingContactStaysRightWhileManyBodiesAreMadeBesideIt) {
  Scene s;
  PhysicsWorld::install(s);
  floorBox(s, "Floor", 0);
  GameObject& crate = box(s, "Crate", {0, 1, 0});
  auto& log = crate.addComponent<ContactLog>();
  run(s, 20);
  ASSERT_GT(log.count(false, "Floor"), 5);
  log.entries.clear();
  for (int i = 0; i < 300; ++i) box(s, "Far" + std::to_string(i), {100.0f + i * 3, 50, 0});
  run(s, 5);
  EXPECT_EQ(log.count(false, "Floor"), 5);
  EXPECT_EQ(log.count(true), 0);
  for (auto& e : log.entries) EXPECT_EQ(e.other, "Floor");
}

// The floor's first handler kicks the crate that lands on it; a handler after
// it, on either side, still reads the velocity the crate landed with.
TEST(Contacts, TheRelativeVelocityIsTheStepsWhateverEarlierHandlersDid) {
  struct Kick : Component {
    void OnCollisionEnter(const Collision& c) override { c.otherBody->setVelocity({0, 40, 0}); }
  };
  struct Read : Component {
    std::vector<Vec3> seen;
    void OnCollisionEnter(const Collision& c) override { seen.push_back(c.relativeVelocity()); }
  };
  Scene s;
  PhysicsWorld::install(s);
  GameObject& floor = floorBox(s, "Floor", 0);  // made first: its side is delivered first
  GameObject& crate = box(s, "Crate", {-1, 1.2f, 0});
  crate.getComponent<RigidBody>()->setVelocity({5, 0, 0});  // lands sliding
  floor.addComponent<Kick>();
  auto& floorRead = floor.addComponent<Read>();
  auto& crateRead = crate.addComponent<Read>();
  run(s, 60);
  ASSERT_EQ(floorRead.seen.size(), 1u);
  ASSERT_EQ(crateRead.seen.size(), 1u);
  // Other minus self: the crate still slides at nearly 5 m/s.
  EXPECT_GT(floorRead.seen[0].x, 3.0f);
  EXPECT_EQ(crateRead.seen[0], -floorRead.seen[0]);
}

TEST(RigidBodyTest, KinematicWithGravityOffStaysPutAndStillCollides) {
  Scene s;
  PhysicsWorld::install(s);
  GameObject& shelf = box(s, "Shelf", {0, 2, 0}, {3, 0.2f, 3}, 5);
  run(s, 10);  // falling
  auto* rb = shelf.getComponent<RigidBody>();
  ASSERT_LT(rb->velocity().y, -1.0f);
  rb->setKinematic(true);
  rb->setUseGravity(false);
  EXPECT_EQ(rb->velocity(), Vec3{});
  Vec3 held = shelf.position();
  Quat heldRot = shelf.rotation();
  GameObject& crate = box(s, "Crate", held + Vec3{0, 1, 0}, {0.5f, 0.5f, 0.5f});
  auto& log = shelf.addComponent<ContactLog>();
  run(s, 60);
  EXPECT_EQ(shelf.position(), held);
  EXPECT_EQ(shelf.rotation(), heldRot);
  EXPECT_EQ(log.count(true, "Crate"), 1);
  EXPECT_NEAR(crate.position().y, held.y + 0.1f + 0.25f, 0.03f);  // resting on it
}

TEST(RigidBodyTest, VelocityImpulseAndTimeScaleZero) {
  Scene s;
  PhysicsWorld::install(s);
  GameObject& o = box(s, "Puck", {0, 0, 0}, {1, 1, 1}, 4);
  auto* rb = o.getComponent<RigidBody>();
  rb->setUseGravity(false);
  // Written before the body has stepped, then after.
  rb->addImpulse({8, 0, 0});
  EXPECT_FLOAT_EQ(rb->velocity().x, 2.0f);
  run(s, 1);
  rb->addImpulse({0, 0, -4});
  EXPECT_FLOAT_EQ(rb->velocity().x, 2.0f);
  EXPECT_FLOAT_EQ(rb->velocity().z, -1.0f);
  run(s, 50);  // frames on the steps show each body a step behind its latest
  EXPECT_NEAR(o.position().x, 2.0f * 50 * kStep, 1e-3);
  rb->setVelocity({0, 3, 0});
  EXPECT_EQ(rb->velocity(), (Vec3{0, 3, 0}));

  // Time scale 0: no step runs, nothing moves.
  Vec3 p = o.position();
  s.setTimeScale(0);
  run(s, 20);
  EXPECT_EQ(o.position(), p);
  s.setTimeScale(1);
  run(s, 2);
  EXPECT_NEAR(o.position().y, p.y + 3 * kStep, 1e-4);
}

// Steps are longer than frames: a frame shows each dynamic body between its
// last two steps, while FixedUpdate and contact handlers see where physics has
// it; a game move shows at once, and a body the game takes over stays where
// it was seen.
TEST(RigidBodyTest, FramesShowBodiesBetweenTheirLastTwoSteps) {
  struct Probe : Component {
    std::vector<float> seen;
    void FixedUpdate() override { seen.push_back(gameObject().position().x); }
  };
  Scene s;
  PhysicsWorld::install(s);
  GameObject& o = box(s, "Puck", {0, 0, 0});
  auto* rb = o.getComponent<RigidBody>();
  auto& probe = o.addComponent<Probe>();
  rb->setUseGravity(false);
  rb->setVelocity({1, 0, 0});
  rb->setAngularVelocity({0, 0, 1});
  run(s, 4);  // at 4 steps' travel, shown at 3
  EXPECT_NEAR(o.position().x, 3 * kStep, 1e-5);
  const float turn3 = o.rotation().eulerAngles().z;
  s.frame(kStep / 4);
  EXPECT_NEAR(o.position().x, 3.25f * kStep, 1e-5);
  const float turnBetween = o.rotation().eulerAngles().z;
  s.frame(kStep * 3 / 4);  // a step: what it saw first is the latest step, not the blend
  EXPECT_NEAR(probe.seen.back(), 4 * kStep, 1e-5);
  EXPECT_NEAR(o.position().x, 4 * kStep, 1e-5);
  const float turn4 = o.rotation().eulerAngles().z;
  EXPECT_GT(turn4, turn3);
  EXPECT_NEAR(turnBetween, turn3 + (turn4 - turn3) / 4, 1e-3);

  o.setPosition({10, 0, 0});
  s.frame(kStep / 2);  // no step yet: the game's pose stands
  EXPECT_EQ(o.position().x, 10);
  s.frame(kStep / 2);  // nothing to blend from the old place
  EXPECT_NEAR(o.position().x, 10, 1e-5);
  s.frame(kStep / 2);
  EXPECT_NEAR(o.position().x, 10 + kStep / 2, 1e-5);

  rb->setKinematic(true);
  const Vec3 seen = o.position();
  run(s, 3);
  EXPECT_EQ(o.position(), seen);
}

// Each frame shows lerp and nlerp of a body's last two steps by the frame's
// blend, to the bit, whatever the frame's length: a fast spin (0.8 rad a
// step: every quadrant, quaternions flipping sign between steps), a tumble about a
// slanted axis, a body at rest, and one that leaves and comes back while the
// others go on (each body's poses stay its own).
TEST(RigidBodyTest, FramesShowTheBlendOfTheLastTwoStepsToTheBit) {
  struct Pose {
    Vec3 p;
    Quat q;
  };
  auto same = [](Pose a, Pose b) {
    auto bits = [](float f) { return std::bit_cast<uint32_t>(f); };
    const float fa[] = {a.p.x, a.p.y, a.p.z, a.q.x, a.q.y, a.q.z, a.q.w};
    const float fb[] = {b.p.x, b.p.y, b.p.z, b.q.x, b.q.y, b.q.z, b.q.w};
    for (int i = 0; i < 7; ++i)
      if (bits(fa[i]) != bits(fb[i])) return false;
    return true;
  };
  // Where physics has each body after every step, and what each frame shows.
  struct Probe : SceneSystem {
    std::vector<GameObject*> objects;
    std::vector<std::vector<Pose>> steps;  // per object: the start, then each step
    struct Shown {
      float blend;
      size_t steps;
      std::vector<Pose> poses;
    };
    std::vector<Shown> frames;
    std::vector<Pose> now() const {
      std::vector<Pose> v;
      for (auto* o : objects) v.push_back({o->position(), o->rotation()});
      return v;
    }
    void onFixedStep(Scene&, float) override {
      auto v = now();
      for (size_t i = 0; i < v.size(); ++i) steps[i].push_back(v[i]);
    }
    void onFixedStepsEnd(Scene&, float blend) override {
      frames.push_back({blend, steps[0].size() - 1, now()});
    }
  };
  const float lengths[] = {1.0f, 0.25f, 0.4f, 1.7f, 2.5f};  // frame length, in steps
  for (float length : lengths) {
    SCOPED_TRACE(length);
    Scene s;
    PhysicsWorld::install(s);
    // The first made leaves: the last made takes its place in physics' lists.
    GameObject& away = box(s, "Away", {15, 0, 0});
    GameObject& rest = box(s, "Rest", {10, 0, 0});
    GameObject& spin = box(s, "Spin", {0, 0, 0});
    GameObject& tumble = box(s, "Tumble", {5, 0, 0});
    for (GameObject* o : {&spin, &tumble, &rest, &away})
      o->getComponent<RigidBody>()->setUseGravity(false);
    spin.getComponent<RigidBody>()->setAngularVelocity({0, 0, 20});
    spin.getComponent<RigidBody>()->setVelocity({0.3f, 0, 0});
    tumble.getComponent<RigidBody>()->setAngularVelocity({1.5f, -2, 0.7f});
    tumble.getComponent<RigidBody>()->setVelocity({0, 1, -0.5f});
    away.getComponent<RigidBody>()->setVelocity({-1, 0, 0});
    auto& probe = s.addSystem(std::make_shared<Probe>());
    probe.objects = {&spin, &tumble, &rest};
    probe.steps.resize(3);
    for (size_t i = 0; i < 3; ++i) probe.steps[i].push_back(probe.now()[i]);
    for (int f = 0; f < 60; ++f) {
      if (f == 20) away.setActive(false);
      if (f == 40) {
        away.setActive(true);
        away.getComponent<RigidBody>()->setVelocity({-1, 0, 0});
      }
      if (f == 45) {  // out of the world and back in, moving on as before
        auto* rb = tumble.getComponent<RigidBody>();
        const Vec3 v = rb->velocity(), w = rb->angularVelocity();
        rb->setKinematic(true);
        rb->setKinematic(false);
        rb->setVelocity(v);
        rb->setAngularVelocity(w);
      }
      s.frame(kStep * length);
    }
    ASSERT_GT(probe.steps[0].size(), 10u);
    bool sawBlend = false;
    for (const auto& shown : probe.frames) {
      if (shown.steps < 1) continue;
      sawBlend = sawBlend || shown.blend > 0;
      for (size_t i = 0; i < 3; ++i) {
        const Pose prev = probe.steps[i][shown.steps - 1], step = probe.steps[i][shown.steps];
        Pose want = prev;
        if (shown.blend > 0) {
          want.p = lerp(prev.p, step.p, shown.blend);
          if (prev.q != step.q) want.q = nlerp(prev.q, step.q, shown.blend);
        }
        EXPECT_TRUE(same(shown.poses[i], want))
            << probe.objects[i]->name() << " after step " << shown.steps << " at " << shown.blend;
      }
    }
    EXPECT_EQ(sawBlend, length != 1.0f);
    // The body that came back moves on from where it was shown, and only ever
    // shows its own poses.
    EXPECT_LT(away.position().x, 15 - 0.5f * length * 60 * kStep);
    EXPECT_EQ(away.position().y, 0);
    EXPECT_EQ(away.position().z, 0);
  }
}

TEST(RigidBodyTest, MovingTheObjectMovesItsBody) {
  Scene s;
  PhysicsWorld::install(s);
  GameObject& dyn = box(s, "Dyn", {0, 0, 0});
  dyn.getComponent<RigidBody>()->setUseGravity(false);
  GameObject& wall = s.createObject("Wall");
  wall.addComponent<BoxCollider>().size = {1, 10, 10};
  wall.setPosition({10, 0, 0});
  run(s, 2);
  // Teleport the dynamic body; move the static wall next to it.
  dyn.setPosition({20, 0, 0});
  wall.setPosition({21.2f, 0, 0});
  auto& log = dyn.addComponent<ContactLog>();
  dyn.getComponent<RigidBody>()->setVelocity({2, 0, 0});
  run(s, 10);
  EXPECT_GE(log.count(true, "Wall"), 1);
  EXPECT_LT(dyn.position().x, 20.71f);  // stopped by the wall where it now stands
  EXPECT_GT(dyn.position().x, 20.1f);
}

TEST(RigidBodyTest, EveryWayOfPlacingTheObjectPlacesItsBody) {
  struct Case {
    const char* how;
    std::function<void(GameObject& o)> place;
    Vec3 at;  // where the body should be, world
    Quat rot;
  };
  const Quat turned = Quat::euler(0, 0, 30);
  const Case cases[] = {
      {"setPosition",
       [](GameObject& o) {
         o.setPosition({3, 1, 0});
       },
       {3, 1, 0},
       {}},
      {"setLocalPosition",
       [](GameObject& o) {
         o.setLocalPosition({4, 2, 0});
       },
       {4, 2, 0},
       {}},
      {"setPose",
       [&](GameObject& o) {
         o.setPose({5, 0, 0}, turned);
       },
       {5, 0, 0},
       turned},
      {"setLocalRotation", [&](GameObject& o) { o.setLocalRotation(turned); }, {}, turned},
      {"rotate",
       [](GameObject& o) {
         o.rotate({0, 0, 30});
       },
       {},
       turned},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    Scene s;
    PhysicsWorld::install(s);
    GameObject& o = box(s, "Dyn", {0, 0, 0});
    o.getComponent<RigidBody>()->setUseGravity(false);
    run(s, 2);
    c.place(o);
    run(s, 1);
    const Quat q = o.rotation();
    EXPECT_NEAR(distance(o.position(), c.at), 0, 1e-4f);
    EXPECT_NEAR(std::fabs(q.x * c.rot.x + q.y * c.rot.y + q.z * c.rot.z + q.w * c.rot.w), 1, 1e-5f);
  }
}

// Body rotated like the truck: its own +z along world +x, own x the pitch axis.
TEST(RigidBodyTest, MaskHoldsWorldXWhileTheBodySettlesAndPitches_ThenReleases) {
  Scene s;
  PhysicsWorld::install(s);
  GameObject& g = s.createObject("Slope");
  auto& slope = g.addComponent<GroundProfileCollider>();
  slope.profile = {{-20, 4}, {20, -4}};  // falls towards +x
  slope.friction = 0.05f;
  GameObject* car;
  {
    Scene::BuildScope scope(s);
    car = &s.createObject("Car");
    car->setPose({0, 1.2f, 0}, Quat::euler(0, 90, 0));
    car->addComponent<BoxCollider>().size = {1.6f, 0.6f, 4};
    auto& rb = car->addComponent<RigidBody>();
    rb.setMass(1200);
    rb.setFriction(0.05f);
    rb.setConstraints(106);
  }
  Vec3 start = car->position();
  run(s, 100);
  Vec3 held = car->position();
  EXPECT_EQ(held.x, start.x);
  EXPECT_EQ(held.z, start.z);
  EXPECT_LT(held.y, start.y - 0.1f);  // settled down onto the slope
  // Pitched to the slope (about its own x axis, i.e. world z) and nothing else.
  Vec3 fwd = car->rotation() * Vec3{0, 0, 1};
  Vec3 side = car->rotation() * Vec3{1, 0, 0};
  EXPECT_NEAR(std::atan2(fwd.y, fwd.x), std::atan2(-8.0f, 40.0f), 0.01f);
  EXPECT_NEAR(std::fabs(side.z), 1.0f, 1e-4);
  EXPECT_NEAR(fwd.z, 0.0f, 1e-4);

  car->getComponent<RigidBody>()->setConstraints(104);
  run(s, 100);
  EXPECT_GT(car->position().x, held.x + 1.0f);  // slides down the slope
  EXPECT_EQ(car->position().z, start.z);
  EXPECT_NEAR(std::fabs((car->rotation() * Vec3{1, 0, 0}).z), 1.0f, 1e-4);
}

TEST(PhysicsWorldTest, RaycastFindsTheGroundProfileSurfaceAndTheCollidersObject) {
  Scene s;
  auto& w = PhysicsWorld::install(s);
  GameObject& g = s.createObject("Hill");
  g.setTag("Ground");
  g.addComponent<GroundProfileCollider>().profile = {{0, 0}, {10, 5}, {20, 0}};
  struct Case {
    float x, y;
  } cases[] = {{2, 1}, {10, 5}, {15, 2.5f}, {19, 0.5f}};
  for (auto c : cases) {
    PhysicsWorld::RayHit hit;
    ASSERT_TRUE(w.raycast({c.x, 20, 0}, {c.x, -20, 0}, hit)) << c.x;
    EXPECT_EQ(hit.object, &g);
    EXPECT_NEAR(hit.point.y, c.y, 1e-3) << c.x;
    EXPECT_NEAR(hit.distance, 20 - c.y, 1e-3);
  }
  PhysicsWorld::RayHit miss;
  EXPECT_FALSE(w.raycast({30, 20, 0}, {30, -20, 0}, miss));
  EXPECT_FALSE(w.raycast({5, 20, 4}, {5, -20, 4}, miss));  // beyond the ground's z extent
}

// Rays meet props and bodies placed a moment ago, before any step, from any
// side; a ray that passes their bounds meets only the ground.
TEST(PhysicsWorldTest, RaycastMeetsNewPropsAndBodiesWithinTheirBounds) {
  Scene s;
  auto& w = PhysicsWorld::install(s);
  s.createObject("Flat").addComponent<GroundProfileCollider>().profile = {{-50, 0}, {50, 0}};
  GameObject& rock = s.createObject("Rock");
  rock.setPosition({4, 1, 0});
  rock.addComponent<BoxCollider>().size = {2, 2, 2};
  GameObject& crate = box(s, "Crate", {-6, 3, 0});
  struct Case {
    Vec3 from, to;
    const GameObject* object;
    float distance;
  } cases[] = {
      {{4, 10, 0}, {4, -10, 0}, &rock, 8},           // down onto the rock
      {{-20, 1, 0}, {20, 1, 0}, &rock, 23},          // sideways along the course
      {{-6, 10, 0}, {-6, -10, 0}, &crate, 6.5f},     // a body that has not stepped yet
      {{6, 10, 0}, {6, -10, 0}, nullptr, 10},        // past the rock's bounds: the ground
      {{4, 10, 2.5f}, {4, -10, 2.5f}, nullptr, 10},  // beside the rock in depth
  };
  for (const Case& c : cases) {
    PhysicsWorld::RayHit hit;
    ASSERT_TRUE(w.raycast(c.from, c.to, hit)) << c.from.x << " " << c.from.z;
    EXPECT_EQ(hit.object->name(), c.object ? c.object->name() : "Flat") << c.from.x;
    EXPECT_NEAR(hit.distance, c.distance, 1e-3) << c.from.x;
  }
}

// The broadphase holds a fixed number of objects: past it the rest are left
// out, said once, and the world goes on with those it holds.
TEST(PhysicsWorldTest, AFullWorldLeavesTheRestOutAndSaysSoOnce) {
  Scene s;
  auto& w = PhysicsWorld::install(s);
  devlog::Capture log;
  const int n = kMaxWorldObjects + 3;
  for (int i = 0; i < n; ++i) {
    GameObject& o = s.createObject("Post" + std::to_string(i));
    o.setPosition({i * 2.0f, 0, 0});
    o.addComponent<BoxCollider>().size = {1, 1, 1};
  }
  run(s, 2);
  const auto said = std::count_if(log.lines().begin(), log.lines().end(), [](const std::string& l) {
    return l.find("more than " + std::to_string(kMaxWorldObjects)) != std::string::npos;
  });
  EXPECT_EQ(said, 1);
  PhysicsWorld::RayHit hit;
  const float last = (kMaxWorldObjects - 1) * 2.0f;
  ASSERT_TRUE(w.raycast({last, 10, 0}, {last, -10, 0}, hit));
  EXPECT_EQ(hit.object->name(), "Post" + std::to_string(kMaxWorldObjects - 1));
  EXPECT_FALSE(w.raycast({last + 2, 10, 0}, {last + 2, -10, 0}, hit));
  // A body made now has no room either, and stepping on is harmless.
  GameObject& late = box(s, "Late", {0, 5, 0});
  run(s, 2);
  EXPECT_FLOAT_EQ(late.position().y, 5);
}

// A collider with no body follows its object whatever above it moves: its
// own pose, an ancestor's pose or scale, or a new parent.
TEST(PhysicsWorldTest, AStaticColliderFollowsEveryMoveOfItsChain) {
  Scene s;
  auto& w = PhysicsWorld::install(s);
  GameObject& top = s.createObject("Top");
  GameObject& mid = s.createObject("Mid", &top);
  GameObject& rock = s.createObject("Rock", &mid);
  rock.addComponent<BoxCollider>().size = {1, 1, 1};
  GameObject& other = s.createObject("Other");
  other.setPosition({-20, 0, 0});
  auto topOfRockAt = [&](float x) {
    PhysicsWorld::RayHit hit;
    return w.raycast({x, 10, 0}, {x, -10, 0}, hit) && hit.object == &rock ? 10 - hit.distance
                                                                          : -1.0f;
  };
  struct Case {
    const char* move;
    std::function<void()> apply;
    float x, top;  // where the rock now stands, and its top
  } cases[] = {
      {"nothing", [] {}, 0, 0.5f},
      {"its own pose",
       [&] {
         rock.setLocalPosition({2, 0, 0});
       },
       2, 0.5f},
      {"an ancestor",
       [&] {
         top.setPosition({5, 1, 0});
       },
       7, 1.5f},
      {"an ancestor's scale",
       [&] {
         mid.setLocalScale({2, 2, 2});
       },
       9, 1.5f},
      {"a new parent", [&] { rock.setParent(&other, false); }, -18, 0.5f},
      {"the new parent",
       [&] {
         other.setPosition({-30, 0, 0});
       },
       -28, 0.5f},
  };
  for (const Case& c : cases) {
    c.apply();
    run(s, 1);
    EXPECT_NEAR(topOfRockAt(c.x), c.top, 1e-4) << c.move;
  }
}

namespace {

std::vector<float> pileRun() {
  Scene s;
  PhysicsWorld::install(s);
  GameObject& g = s.createObject("Ground");
  g.addComponent<GroundProfileCollider>().profile = {{-30, 0}, {0, 0.3f}, {5, -0.2f}, {30, 1}};
  std::vector<GameObject*> objs;
  for (int i = 0; i < 12; ++i) {
    GameObject& b =
        box(s, "B", {(i % 4) * 0.7f, 1.0f + i * 0.6f, (i % 3) * 0.2f}, {0.5f, 0.5f, 0.5f});
    b.setRotation(Quat::euler(i * 7.0f, i * 13.0f, i * 3.0f));
    objs.push_back(&b);
  }
  run(s, 5);
  objs[3]->getComponent<RigidBody>()->addImpulse({3, 1, 0});
  run(s, 150);
  std::vector<float> out;
  for (auto* o : objs) {
    Vec3 p = o->position();
    Quat q = o->rotation();
    out.insert(out.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w});
  }
  return out;
}

}  // namespace

TEST(PhysicsWorldTest, SameInputsGiveBitIdenticalPoses) {
  std::vector<float> a = pileRun();
  std::vector<float> b = pileRun();
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i], b[i]) << i;
}

// Boxes turned only about world z take the two-point plane contact; any other
// turn takes Bullet's general box test. Both must rest a box on its face.
TEST(BoxContacts, BoxesComeToRestOnTheirFacesWhateverTheirTurn) {
  struct Case {
    const char* name;
    Quat rotation;
  } cases[] = {
      {"square", Quat::identity()},
      {"turned like the truck", Quat::euler(0, 90, 0)},
      {"pitched in the plane", Quat::euler(0, 0, 12)},
      {"turned about y (not in the plane)", Quat::euler(0, 30, 0)},
      {"tipped about x", Quat::euler(8, 0, 0)},
  };
  for (const Case& c : cases) {
    Scene s;
    PhysicsWorld::install(s);
    GameObject& floor = s.createObject("Floor");
    floor.addComponent<BoxCollider>().size = {20, 1, 20};
    floor.setPosition({0, -0.5f, 0});
    GameObject& b = box(s, "Crate", {0, 1.0f, 0}, {0.8f, 0.8f, 0.8f});
    b.setRotation(c.rotation);
    run(s, 150);
    EXPECT_NEAR(b.position().y, 0.4f, 0.02f) << c.name;
    EXPECT_LT(b.getComponent<RigidBody>()->velocity().length(), 0.05f) << c.name;
    // Resting on a face: its own up (or some own axis) stands straight.
    Quat q = b.rotation();
    float upright = std::max({std::fabs((q * Vec3{1, 0, 0}).y), std::fabs((q * Vec3{0, 1, 0}).y),
                              std::fabs((q * Vec3{0, 0, 1}).y)});
    EXPECT_GT(upright, 0.999f) << c.name;
  }
}

TEST(BoxContacts, AStackInThePlaneStaysStackedOnATiltedBed) {
  Scene s;
  PhysicsWorld::install(s);
  GameObject& bed = s.createObject("Bed");
  bed.addComponent<BoxCollider>().size = {6, 0.4f, 2};
  bed.setPose({0, -0.2f, 0}, Quat::euler(0, 0, 5));  // 5 degrees, under the stack's grip
  std::vector<GameObject*> stack;
  for (int i = 0; i < 4; ++i) {
    GameObject& b =
        box(s, "B", Quat::euler(0, 0, 5) * Vec3{0, 0.25f + i * 0.5f, 0}, {0.5f, 0.5f, 0.5f});
    b.setRotation(Quat::euler(0, 0, 5));
    auto* rb = b.getComponent<RigidBody>();
    rb->setConstraints(kFreezePositionZ | kFreezeRotationX | kFreezeRotationY);
    stack.push_back(&b);
  }
  std::vector<Vec3> start;
  for (auto* b : stack) start.push_back(b->position());
  run(s, 250);
  for (size_t i = 0; i < stack.size(); ++i)
    EXPECT_LT(distance(stack[i]->position(), start[i]), 0.03f) << i;
}

// A box that may only turn about world z keeps to the plane when the game
// throws it in every direction, however long it has rested before.
TEST(BoxContacts, AVelocityWrittenByTheGameKeepsAPlanarBoxInThePlane) {
  Scene s;
  PhysicsWorld::install(s);
  flatGround(s);
  GameObject& b = box(s, "Crate", {0, 0.6f, 0}, {0.5f, 0.5f, 0.5f});
  auto* rb = b.getComponent<RigidBody>();
  rb->setConstraints(kFreezePositionZ | kFreezeRotationX | kFreezeRotationY);
  run(s, 60);
  rb->setVelocity({2, 3, 4});
  rb->setAngularVelocity({5, 6, 7});
  run(s, 1);
  EXPECT_EQ(rb->velocity().z, 0);
  EXPECT_EQ(rb->angularVelocity().x, 0);
  EXPECT_EQ(rb->angularVelocity().y, 0);
  EXPECT_GT(rb->angularVelocity().z, 1);
  run(s, 60);
  EXPECT_FLOAT_EQ(b.position().z, 0);
  Vec3 axis = b.rotation() * Vec3{0, 0, 1};
  EXPECT_GT(axis.z, 0.99999f);
}

// Two surfaces grip by the mean of their frictions: 0.6 on 0.6 holds on a
// slope of 0.45 (a product rule, 0.36, would let it slide).
TEST(BoxContacts, FrictionOfTwoSurfacesIsTheirMean) {
  struct Case {
    float crate, slope;
    bool holds;
  } cases[] = {{0.6f, 0.6f, true}, {0.9f, 0.1f, true}, {0.2f, 0.2f, false}, {0.1f, 0.6f, false}};
  const float angle = std::atan(0.45f);
  for (const Case& c : cases) {
    Scene s;
    PhysicsWorld::install(s);
    GameObject& ramp = s.createObject("Ramp");
    auto& rc = ramp.addComponent<BoxCollider>();
    rc.size = {20, 1, 4};
    rc.friction = c.slope;
    ramp.setPose({0, -0.5f, 0}, Quat::axisAngle({0, 0, 1}, angle));
    Vec3 up = Quat::axisAngle({0, 0, 1}, angle) * Vec3{0, 1, 0};
    GameObject& b = box(s, "Crate", up * 0.5f, {1, 1, 1}, 5);
    b.setRotation(Quat::axisAngle({0, 0, 1}, angle));
    b.getComponent<RigidBody>()->setFriction(c.crate);
    run(s, 10);
    Vec3 settled = b.position();
    run(s, 100);
    float moved = distance(b.position(), settled);
    if (c.holds) {
      EXPECT_LT(moved, 0.02f) << c.crate << " on " << c.slope;
    } else {
      EXPECT_GT(moved, 0.3f) << c.crate << " on " << c.slope;
    }
  }
}

// Two crates side by side in depth (the load is two rows across the bed)
// that overlap a little in z are pushed apart along z, not thrown up.
TEST(BoxContacts, BoxesMeetingAcrossDepthArePushedApartInDepth) {
  Scene s;
  PhysicsWorld::install(s);
  GameObject& floor = s.createObject("Floor");
  floor.addComponent<BoxCollider>().size = {20, 1, 20};
  floor.setPosition({0, -0.5f, 0});
  GameObject& a = box(s, "A", {0, 0.5f, 0});
  GameObject& b = box(s, "B", {0, 0.5f, 0.95f});
  float worst = 0;  // furthest either strays from its place in the plane
  for (int i = 0; i < 40; ++i) {
    run(s, 1);
    for (GameObject* o : {&a, &b})
      worst = std::max({worst, std::fabs(o->position().y - 0.5f), std::fabs(o->position().x)});
  }
  EXPECT_GT(b.position().z - a.position().z, 0.99f);
  EXPECT_LT(worst, 0.01f);
}

// Each collider shape comes to rest where its size says, on the course ground
// and on a static triangle mesh.
TEST(ColliderShapes, EachShapeRestsAtItsOwnHeight) {
  struct Case {
    const char* name;
    std::function<void(GameObject&)> make;
    float restY;
  } cases[] = {
      {"box",
       [](GameObject& o) {
         o.addComponent<BoxCollider>().size = {1, 0.6f, 1};
       },
       0.3f},
      {"sphere", [](GameObject& o) { o.addComponent<SphereCollider>().radius = 0.4f; }, 0.4f},
      {"capsule",
       [](GameObject& o) {
         auto& c = o.addComponent<CapsuleCollider>();
         c.radius = 0.3f;
         c.height = 2;
       },
       1.0f},
      {"convex hull",
       [](GameObject& o) {
         auto& h = o.addComponent<ConvexHullCollider>();
         for (float x : {-0.5f, 0.5f})
           for (float y : {-0.25f, 0.25f})
             for (float z : {-0.5f, 0.5f}) h.points.push_back({x, y, z});
       },
       0.25f},
      {"box off centre",
       [](GameObject& o) {
         auto& b = o.addComponent<BoxCollider>();
         b.size = {1, 1, 1};
         b.center = {0, 0.5f, 0};
       },
       0.0f},
  };
  for (bool meshFloor : {false, true}) {
    for (const Case& c : cases) {
      Scene s;
      PhysicsWorld::install(s);
      GameObject& floor = s.createObject("Floor");
      if (meshFloor) {
        auto& m = floor.addComponent<MeshCollider>();
        m.vertices = {{-10, 0, -10}, {10, 0, -10}, {10, 0, 10}, {-10, 0, 10}};
        m.indices = {0, 2, 1, 0, 3, 2};
      } else {
        floor.addComponent<GroundProfileCollider>().profile = {{-10, 0}, {10, 0}};
      }
      GameObject* o;
      {
        Scene::BuildScope scope(s);
        o = &s.createObject(c.name);
        o->setPosition({0, 2.5f, 0});
        c.make(*o);
        o->addComponent<RigidBody>().setConstraints(kFreezeRotationX | kFreezeRotationY |
                                                    kFreezeRotationZ);
      }
      run(s, 150);
      EXPECT_NEAR(o->position().y, c.restY, 0.02f)
          << c.name << (meshFloor ? " on mesh" : " on ground");
    }
  }
}

// A body that has gone to sleep on the ground is not written back each step;
// whatever wakes it (a move by the game, a new velocity) must bring its pose
// back to the object at once.
TEST(RigidBodyTest, ASleepingBodyFollowsWhateverWakesIt) {
  struct Case {
    const char* name;
    std::function<void(GameObject&)> wake;
    std::function<void(const GameObject&)> check;
  } cases[] = {
      {"moved by the game",
       [](GameObject& o) {
         o.setPosition({3, 2, 0});
       },
       [](const GameObject& o) {
         EXPECT_NEAR(o.position().x, 3, 0.01f);
         EXPECT_NEAR(o.position().y, 0.5f, 0.02f);  // fell back onto the ground
       }},
      {"given a velocity",
       [](GameObject& o) {
         o.getComponent<RigidBody>()->setVelocity({0, 4, 0});
       },
       [](const GameObject& o) {
         // Thrown up and landed again where it was.
         EXPECT_NEAR(o.position().x, 0, 0.01f);
         EXPECT_NEAR(o.position().y, 0.5f, 0.02f);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    PhysicsWorld::install(s);
    flatGround(s);
    GameObject& b = box(s, "Box", {0, 1, 0});
    run(s, 250);  // lands, rests and falls asleep
    ASSERT_NEAR(b.position().y, 0.5f, 0.02f);
    c.wake(b);
    // Mid-flight the object must already show the woken body.
    run(s, 10);
    EXPECT_GT(b.position().y, 0.6f);
    run(s, 240);
    c.check(b);
  }
}
