/*
 * Runs a Scene through its public calls and checks the results: hook order, deferred destruction,
 * scaled time, lookups, services, transforms and parenting. Each test builds its own Scene, so
 * nothing carries over between them. Most add small components that record what the scene does to
 * them, step the scene with frame or flushDestroyed, then compare the record or the query results.
 * Creation and activation take effect inside the call, while destruction waits for the end of a
 * frame or an explicit flush, so many tests check both before and after that point.
 */
#include "platform/core/scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/log.h"

using namespace eng;

namespace {

// Records every hook it receives into a shared journal.
struct Probe : Component {
  std::vector<std::string>* journal;
  std::string id;
  Probe(std::vector<std::string>* j, std::string i) : journal(j), id(std::move(i)) {}
  void OnEnable() override { journal->push_back(id + ":enable"); }
  void OnDisable() override { journal->push_back(id + ":disable"); }
  void Start() override { journal->push_back(id + ":start"); }
  void Update() override { journal->push_back(id + ":update"); }
  void OnDestroy() override { journal->push_back(id + ":destroy"); }
};

// Registers its operation in the constructor, so invoke can find "Fire" by name as soon as the
// component exists. firedAt starts at -1, a value scene time never has here, so a call at time 0
// could still be told from no call.
struct Timed : Component {
  int fired = 0;
  double firedAt = -1;
  Timed() {
    registerOperation("Fire", [this] {
      ++fired;
      firedAt = time().time;
    });
  }
};

// As a float this is slightly above 1/60, so thirty steps add up to just over 0.5 s, not just
// under. The frame count expected of the delayed call relies on that.
constexpr float kDt = 1.0f / 60.0f;

// The empty override is the point: overriding OnCollisionStay is what makes a component count as a
// collision handler. Probe has no such override and isn't counted.
struct Hears : Component {
  void OnCollisionStay(const Collision&) override {}
};

}  // namespace

// OnEnable runs inside addComponent, before any frame, while Start waits for the first frame.
// Switching off and on again repeats OnEnable but not Start, so the third frame logs only an
// update.
TEST(SceneHooks, StartRunsOnceJustBeforeFirstUpdateAndOnEnableOnEachActivation) {
  Scene s;
  std::vector<std::string> j;
  GameObject& o = s.createObject("a");
  o.addComponent<Probe>(&j, "a");
  EXPECT_EQ(j, (std::vector<std::string>{"a:enable"}));
  s.frame(kDt);
  s.frame(kDt);
  o.setActive(false);
  o.setActive(true);
  s.frame(kDt);
  EXPECT_EQ(j, (std::vector<std::string>{"a:enable", "a:start", "a:update", "a:update", "a:disable",
                                         "a:enable", "a:update"}));
}

TEST(SceneHooks, NothingRunsUnderAnInactiveParentUntilItIsActivated) {
  Scene s;
  std::vector<std::string> j;
  GameObject& parent = s.createObject("p");
  // Switched off before the child is made, so the child starts inactive and addComponent must not
  // call OnEnable.
  parent.setActive(false);
  GameObject& child = s.createObject("c", &parent);
  child.addComponent<Probe>(&j, "c");
  s.frame(kDt);
  EXPECT_TRUE(j.empty());
  EXPECT_FALSE(child.activeInHierarchy());
  parent.setActive(true);
  EXPECT_EQ(j, (std::vector<std::string>{"c:enable"}));
  s.frame(kDt);
  EXPECT_EQ(j, (std::vector<std::string>{"c:enable", "c:start", "c:update"}));
}

TEST(SceneHooks, SpawnDefersOnEnableUntilTheBuilderHasWiredTheCopy) {
  Scene s;
  std::vector<std::string> j;
  struct Wired : Component {
    // Null until the builder sets it, which is after addComponent has returned. An OnEnable run
    // from inside addComponent would write through a null pointer.
    std::vector<std::string>* journal = nullptr;
    Ref<GameObject> child;
    void OnEnable() override { journal->push_back(child ? "wired" : "unwired"); }
  };
  // The position here is used when spawn is given none: the first copy lands at {1, 2, 3}, the
  // second at the {5, 0, 0} passed in.
  Template t{"Thing", {1, 2, 3}, {}, [&](GameObject& root) {
               auto& w = root.addComponent<Wired>();
               w.journal = &j;
               w.child = s.createObject("inner", &root).ref();
             }};
  GameObject& a = s.spawn(t);
  GameObject& b = s.spawn(t, {5, 0, 0}, {});
  EXPECT_EQ(j, (std::vector<std::string>{"wired", "wired"}));
  EXPECT_EQ(a.name(), "Thing(Clone)");
  EXPECT_EQ(a.position(), (Vec3{1, 2, 3}));
  EXPECT_EQ(b.position(), (Vec3{5, 0, 0}));
  // References inside a copy point into that copy.
  EXPECT_EQ(a.getComponent<Wired>()->child->parent(), &a);
  EXPECT_EQ(b.getComponent<Wired>()->child->parent(), &b);
}

TEST(SceneDestroy, RefReadsAbsentAfterTheFrameThatDestroyedItAndNotBefore) {
  Scene s;
  std::vector<std::string> j;
  GameObject& o = s.createObject("doomed");
  s.createObject("kid", &o).addComponent<Probe>(&j, "kid");
  Ref<GameObject> r = o.ref();
  // A handle to a component of the child, to show that destroying the parent takes the whole
  // subtree and that component handles go absent along with object handles.
  Ref<Probe> pr(o.children()[0]->getComponent<Probe>());
  s.destroy(o);
  EXPECT_TRUE(r);
  EXPECT_TRUE(pr);
  EXPECT_EQ(s.find("doomed"), &o);
  s.flushDestroyed();
  EXPECT_FALSE(r);
  EXPECT_FALSE(pr);
  EXPECT_EQ(s.find("kid"), nullptr);
  EXPECT_EQ(s.objectCount(), 0u);
  EXPECT_EQ(j.back(), "kid:destroy");
  // A new object in the recycled slot does not revive the old handle.
  s.createObject("fresh");
  EXPECT_FALSE(r);
}

TEST(SceneTime, DelayedCallsAndDestructionStandStillAtTimeScaleZeroAndFireWhenDue) {
  Scene s;
  GameObject& o = s.createObject("timer");
  auto& t = o.addComponent<Timed>();
  GameObject& victim = s.createObject("victim");
  t.invoke("Fire", 0.5f);
  s.destroy(victim, 0.5f);
  s.setTimeScale(0);
  // Two seconds of unscaled frames, four times the delay. Anything counting real time would have
  // fired by now.
  for (int i = 0; i < 120; ++i) s.frame(kDt);
  EXPECT_EQ(t.fired, 0);
  EXPECT_TRUE(victim.ref());
  EXPECT_EQ(s.time().time, 0.0);
  s.setTimeScale(1);
  int frames = 0;
  while (t.fired == 0) {
    s.frame(kDt);
    ++frames;
  }
  // The first frame whose scaled time reaches 0.5 s.
  EXPECT_EQ(frames, 30);
  EXPECT_GE(t.firedAt, 0.5);
  // Due at the same moment as the call, so it must be gone by the end of the same frame.
  EXPECT_EQ(s.find("victim"), nullptr);
}

TEST(SceneTime, UnknownDelayedOperationIsLoggedNotFatal) {
  Scene s;
  // Starts capturing before the invoke, so the message is seen whether it is logged there or when
  // the call falls due.
  devlog::Capture cap;
  auto& t = s.createObject("timer").addComponent<Timed>();
  t.invoke("Nope", 0);
  s.frame(kDt);
  EXPECT_TRUE(cap.contains("Nope"));
}

TEST(SceneTime, FixedStepsFollowScaledTimeAndAreCappedPerFrame) {
  Scene s;
  struct Stepper : SceneSystem {
    int steps = 0;
    void onFixedStep(Scene&, float dt) override {
      EXPECT_FLOAT_EQ(dt, Time::fixedDeltaTime);
      ++steps;
    }
  };
  auto& st = s.addSystem(std::make_shared<Stepper>());
  for (int i = 0; i < 60; ++i) s.frame(kDt);  // a second of frames, a second of steps
  // Rounded because the float quotient may land just below a whole number, and a plain cast would
  // then lose a step.
  EXPECT_EQ(st.steps, static_cast<int>(std::lround(1.0f / Time::fixedDeltaTime)));
  st.steps = 0;
  s.frame(5.0f);  // a stall simulates at most a third of a second
  // The cast drops the fraction on purpose: only whole steps that fit in maxStepTime are run.
  EXPECT_EQ(st.steps, static_cast<int>(Time::maxStepTime / Time::fixedDeltaTime));
  st.steps = 0;
  s.setTimeScale(0);
  s.frame(1.0f);
  EXPECT_EQ(st.steps, 0);
}

// The count goes 1 (the loose box), 4 once the set is on, 3 when the loose one is retagged, and 0
// when the set is freed with its three children.
TEST(SceneQueries, TagQueryExcludesInactiveParentsAndSeesChangesAtOnce) {
  Scene s;
  GameObject& set = s.createObject("set");
  set.setActive(false);
  for (int i = 0; i < 3; ++i) s.createObject("box", &set).setTag("Box");
  GameObject& loose = s.createObject("loose");
  loose.setTag("Box");
  EXPECT_EQ(s.countWithTag("Box"), 1u);
  set.setActive(true);  // activated this frame: counted at once
  EXPECT_EQ(s.countWithTag("Box"), 4u);
  loose.setTag("Untagged");
  EXPECT_EQ(s.countWithTag("Box"), 3u);
  EXPECT_EQ(s.findAllWithTag("Box").size(), 3u);
  s.destroy(set);
  EXPECT_EQ(s.countWithTag("Box"), 3u);  // still there until the frame ends
  s.flushDestroyed();
  EXPECT_EQ(s.countWithTag("Box"), 0u);
}

TEST(SceneQueries, FindByNameSeesOnlyActiveObjectsAndComponentsByType) {
  Scene s;
  std::vector<std::string> j;
  GameObject& hidden = s.createObject("GameController");
  hidden.setActive(false);
  EXPECT_EQ(s.find("GameController"), nullptr);
  hidden.setActive(true);
  EXPECT_EQ(s.find("GameController"), &hidden);
  auto& p = hidden.addComponent<Probe>(&j, "x");
  EXPECT_EQ(hidden.getComponent<Probe>(), &p);
  EXPECT_EQ(hidden.getComponent<Timed>(), nullptr);
}

// Two leaves of one base: a lookup by a leaf must pass over its sibling.
struct LeafA final : Timed {};
struct LeafB final : Timed {};

TEST(SceneQueries, ComponentsByTypeMatchALeafClassExactlyAndABaseByKind) {
  Scene s;
  GameObject& o = s.createObject("o");
  GameObject& child = s.createObject("child", &o);
  auto& a = o.addComponent<LeafA>();
  auto& b = o.addComponent<LeafB>();
  auto& childB = child.addComponent<LeafB>();
  EXPECT_EQ(o.getComponent<LeafB>(), &b);
  EXPECT_EQ(o.getComponent<LeafA>(), &a);
  // Both components are a Timed; the one added first is returned.
  EXPECT_EQ(o.getComponent<Timed>(), static_cast<Timed*>(&a));
  EXPECT_EQ(child.getComponent<LeafA>(), nullptr);
  // The child has no LeafA of its own, so the search climbs to its parent.
  EXPECT_EQ(child.getComponentInParent<LeafA>(), &a);
  std::vector<LeafB*> bs;
  o.getComponentsInChildren<LeafB>(bs);
  // Order matters: the object's own components come before those of its children.
  EXPECT_EQ(bs, (std::vector<LeafB*>{&b, &childB}));
  EXPECT_EQ(s.findComponents<LeafB>(), (std::vector<LeafB*>{&b, &childB}));
  EXPECT_EQ(s.findComponents<LeafA>(), std::vector<LeafA*>{&a});
}

struct Clock {
  int ticks = 0;
};
struct Counter {
  int count = 0;
};
// Adds nothing to its base, so only the type it is registered under tells the two services apart.
struct LoudCounter : Counter {};

TEST(SceneServices, EachTypeHoldsOneServiceFoundByThatTypeAlone) {
  Scene s;
  EXPECT_EQ(s.service<Clock>(), nullptr);
  auto clock = std::make_shared<Clock>();
  auto counter = std::make_shared<Counter>();
  s.setService<Clock>(clock);
  s.setService<Counter>(counter);
  EXPECT_EQ(s.service<Clock>(), clock.get());
  EXPECT_EQ(s.service<Counter>(), counter.get());
  // Registered under its own type, a subclass is not the base's service.
  auto loud = std::make_shared<LoudCounter>();
  s.setService<LoudCounter>(loud);
  EXPECT_EQ(s.service<Counter>(), counter.get());
  EXPECT_EQ(s.service<LoudCounter>(), loud.get());
  // Set again, the type's service is replaced; the others stay.
  auto clock2 = std::make_shared<Clock>();
  s.setService<Clock>(clock2);
  EXPECT_EQ(s.service<Clock>(), clock2.get());
  EXPECT_EQ(s.service<Counter>(), counter.get());
  // Another scene has services of its own.
  Scene other;
  EXPECT_EQ(other.service<Clock>(), nullptr);
  auto clock3 = std::make_shared<Clock>();
  other.setService<Clock>(clock3);
  EXPECT_EQ(other.service<Clock>(), clock3.get());
  EXPECT_EQ(s.service<Clock>(), clock2.get());
}

TEST(SceneTransforms, ChildrenFollowParentsAndWorldSpaceObjectsDoNot) {
  Scene s;
  GameObject& p = s.createObject("p");
  GameObject& c = s.createObject("c", &p);
  c.setLocalPosition({1, 0, 0});
  p.setPosition({10, 0, 0});
  p.setRotation(Quat::euler(0, 90, 0));
  Vec3 w = c.position();
  EXPECT_NEAR(w.x, 10, 1e-5);
  // A quarter turn about y takes the child's local {1, 0, 0} to {0, 0, -1}; adding the parent's
  // {10, 0, 0} gives {10, 0, -1}.
  EXPECT_NEAR(w.z, -1, 1e-5);
  // Leaving the parent's space keeps the pose the child had in the world, so z is still -1 here
  // and x stays 10 when the parent moves to the origin.
  c.setWorldSpace(true);
  EXPECT_NEAR(c.position().z, -1, 1e-5);
  p.setPosition({0, 0, 0});
  EXPECT_NEAR(c.position().x, 10, 1e-5);
  c.setWorldSpace(false);
  // The parent is still turned by 90 degrees, so the world position has to be converted to a local
  // one and back, which is why the checks allow a small error.
  c.setPosition({3, 4, 5});
  Vec3 back = c.position();
  EXPECT_NEAR(back.x, 3, 1e-5);
  EXPECT_NEAR(back.y, 4, 1e-5);
  EXPECT_NEAR(back.z, 5, 1e-5);
}

TEST(SceneTransforms, AnObjectIsNeverPutUnderItselfOrItsOwnChildren) {
  Scene s;
  devlog::Capture cap;
  GameObject& a = s.createObject("a");
  GameObject& b = s.createObject("b", &a);
  GameObject& c = s.createObject("c", &b);
  // Covers the object itself, its child and its grandchild; the last is caught only by climbing
  // the whole parent chain.
  for (GameObject* under : {&a, &b, &c}) {
    a.setParent(under);
    EXPECT_EQ(a.parent(), nullptr) << under->name();
  }
  EXPECT_EQ(b.parent(), &a);
  EXPECT_EQ(c.parent(), &b);
  EXPECT_TRUE(cap.contains("\"a\" can't be put under \"c\""));
  // The hierarchy still walks: switching the top off reaches the bottom.
  a.setActive(false);
  EXPECT_FALSE(c.activeInHierarchy());
  // With c a root, it is no longer below a, so the move refused earlier is now allowed and gives c
  // > a > b.
  c.setParent(nullptr);
  a.setParent(&c);
  EXPECT_EQ(a.parent(), &c);
}

TEST(SceneQueries, CollisionHandlersAreCountedUntilTheirObjectsAreFreed) {
  Scene s;
  std::vector<std::string> j;
  GameObject& a = s.createObject("a");
  a.addComponent<Probe>(&j, "p");
  EXPECT_EQ(s.collisionHandlerCount(), 0u);
  auto& h = a.addComponent<Hears>();
  GameObject& b = s.createObject("b", &a);
  b.addComponent<Hears>();
  EXPECT_EQ(s.collisionHandlerCount(), 2u);
  // Switched off they still count: they may be switched on at any time.
  h.setEnabled(false);
  b.setActive(false);
  EXPECT_EQ(s.collisionHandlerCount(), 2u);
  s.destroy(b);
  EXPECT_EQ(s.collisionHandlerCount(), 2u);  // freed at the end of the frame
  // A frame also frees what was marked for destruction, so no separate flush is needed.
  s.frame(kDt);
  EXPECT_EQ(s.collisionHandlerCount(), 1u);
  s.destroy(a);
  s.frame(kDt);
  EXPECT_EQ(s.collisionHandlerCount(), 0u);
}
