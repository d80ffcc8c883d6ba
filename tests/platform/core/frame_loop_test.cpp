// The frame loop walks only the components that are active and enabled; these
// cases pin down what a hook may change under it and when the change is seen.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/scene.h"

using namespace eng;

namespace {

using Journal = std::vector<std::string>;

// Logs its hooks; a test may give Start and Update something to do.
struct Scripted : Component {
  Journal* journal = nullptr;
  std::string id;
  std::function<void()> onStart, onUpdate, onDestroy;
  Scripted(Journal* j, std::string i) : journal(j), id(std::move(i)) {}
  void OnEnable() override { journal->push_back(id + ":enable"); }
  void OnDisable() override { journal->push_back(id + ":disable"); }
  void Start() override {
    journal->push_back(id + ":start");
    if (onStart) onStart();
  }
  void Update() override {
    journal->push_back(id + ":update");
    if (onUpdate) onUpdate();
  }
  void OnDestroy() override {
    journal->push_back(id + ":destroy");
    if (onDestroy) onDestroy();
  }
};

// Scripted with a FixedUpdate of its own.
struct Stepped : Scripted {
  std::function<void()> onFixed;
  using Scripted::Scripted;
  void FixedUpdate() override {
    journal->push_back(id + ":fixed");
    if (onFixed) onFixed();
  }
};

constexpr float kDt = 1.0f / 60.0f;
// Exactly one physics step per frame.
constexpr float kStepDt = Time::fixedDeltaTime;

// Three objects p0..p2, each with one component s0..s2 added in that order,
// all started by a first frame.
struct Row {
  Scene scene;
  Journal j;
  GameObject* p[3];
  Scripted* s[3];
  Row() {
    for (int i = 0; i < 3; ++i) {
      p[i] = &scene.createObject("p" + std::to_string(i));
      s[i] = &p[i]->addComponent<Scripted>(&j, std::to_string(i));
    }
    scene.frame(kDt);
    j.clear();
  }
  // `act` runs inside s[who]'s next Update only.
  void during(int who, std::function<void(Row&)> act) {
    auto fired = std::make_shared<bool>(false);
    s[who]->onUpdate = [this, fired, act] {
      if (*fired) return;
      *fired = true;
      act(*this);
    };
  }
};

}  // namespace

TEST(SceneFrameLoop, UpdatesFollowTheOrderOfAdditionAcrossObjectsAndKeepItThroughToggles) {
  Scene s;
  Journal j;
  GameObject& x = s.createObject("x");
  GameObject& y = s.createObject("y");
  x.addComponent<Scripted>(&j, "a");
  auto& b = y.addComponent<Scripted>(&j, "b");
  x.addComponent<Scripted>(&j, "c");
  s.frame(kDt);
  x.setActive(false);
  x.setActive(true);
  b.setEnabled(false);
  b.setEnabled(true);
  j.clear();
  s.frame(kDt);
  EXPECT_EQ(j, (Journal{"a:update", "b:update", "c:update"}));
}

// What one component's Update does to the others during the same pass, and
// what the next frame sees. Every expectation was taken from the loop that
// walked every component of the scene.
TEST(SceneFrameLoop, ChangesMadeInsideAnUpdateAreSeenWhereTheWalkHasNotPassedYet) {
  struct Case {
    const char* what;
    std::function<void(Row&)> before;  // after the first frame
    std::vector<std::pair<int, std::function<void(Row&)>>> during;
    Journal frame2, frame3;
  };
  const Journal all = {"0:update", "1:update", "2:update"};
  const std::vector<Case> cases = {
      {"disabled and re-enabled by an earlier one keeps its place",
       nullptr,
       {{0,
         [](Row& r) {
           r.s[2]->setEnabled(false);
           r.s[2]->setEnabled(true);
         }}},
       {"0:update", "2:disable", "2:enable", "1:update", "2:update"},
       all},
      {"disabled by an earlier one and re-enabled by the next one still runs",
       nullptr,
       {{0, [](Row& r) { r.s[2]->setEnabled(false); }},
        {1, [](Row& r) { r.s[2]->setEnabled(true); }}},
       {"0:update", "2:disable", "1:update", "2:enable", "2:update"},
       all},
      {"object deactivated by an earlier one misses the frame",
       nullptr,
       {{0, [](Row& r) { r.p[2]->setActive(false); }}},
       {"0:update", "2:disable", "1:update"},
       {"0:update", "1:update"}},
      {"object deactivated and reactivated by an earlier one keeps its place",
       nullptr,
       {{0,
         [](Row& r) {
           r.p[1]->setActive(false);
           r.p[1]->setActive(true);
         }}},
       {"0:update", "1:disable", "1:enable", "1:update", "2:update"},
       all},
      {"object deactivated by a later one has had its turn",
       nullptr,
       {{2, [](Row& r) { r.p[0]->setActive(false); }}},
       {"0:update", "1:update", "2:update", "0:disable"},
       {"1:update", "2:update"}},
      {"object activated by an earlier one runs this frame",
       [](Row& r) { r.p[2]->setActive(false); },
       {{0, [](Row& r) { r.p[2]->setActive(true); }}},
       {"0:update", "2:enable", "1:update", "2:update"},
       all},
      {"object activated by a later one waits for the next frame",
       [](Row& r) { r.p[0]->setActive(false); },
       {{2, [](Row& r) { r.p[0]->setActive(true); }}},
       {"1:update", "2:update", "0:enable"},
       all},
      {"component enabled by a later one waits for the next frame",
       [](Row& r) { r.s[0]->setEnabled(false); },
       {{1, [](Row& r) { r.s[0]->setEnabled(true); }}},
       {"1:update", "0:enable", "2:update"},
       all},
      {"a component that disables itself stops at once",
       nullptr,
       {{1, [](Row& r) { r.s[1]->setEnabled(false); }}},
       {"0:update", "1:update", "1:disable", "2:update"},
       {"0:update", "2:update"}},
      {"moved under an inactive parent by an earlier one misses the frame",
       [](Row& r) { r.scene.createObject("shelf").setActive(false); },
       {{0, [](Row& r) { r.p[2]->setParent(r.scene.roots().back()); }}},
       {"0:update", "2:disable", "1:update"},
       {"0:update", "1:update"}},
      {"destroyed by an earlier one runs to the end of the frame",
       nullptr,
       {{0, [](Row& r) { r.scene.destroy(*r.p[1]); }}},
       {"0:update", "1:update", "2:update", "1:disable", "1:destroy"},
       {"0:update", "2:update"}},
      {"a component added by an earlier one starts next frame, last",
       nullptr,
       {{0, [](Row& r) { r.p[0]->addComponent<Scripted>(&r.j, "n"); }}},
       {"0:update", "n:enable", "1:update", "2:update"},
       {"0:update", "1:update", "2:update", "n:start", "n:update"}},
      {"a copy spawned by a later one starts next frame",
       nullptr,
       {{2,
         [](Row& r) {
           Journal* j = &r.j;
           Template t{"T", {}, {}, [j](GameObject& root) { root.addComponent<Scripted>(j, "t"); }};
           r.scene.spawn(t);
         }}},
       {"0:update", "1:update", "2:update", "t:enable"},
       {"0:update", "1:update", "2:update", "t:start", "t:update"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Row r;
    if (c.before) c.before(r);
    r.j.clear();
    for (auto& [who, act] : c.during) r.during(who, act);
    r.scene.frame(kDt);
    EXPECT_EQ(r.j, c.frame2);
    r.j.clear();
    r.scene.frame(kDt);
    EXPECT_EQ(r.j, c.frame3);
  }
}

TEST(SceneFrameLoop, StartThatSwitchesThingsOffSkipsTheirUpdateAndRunsOnlyOnce) {
  Scene s;
  Journal j;
  GameObject& a = s.createObject("a");
  GameObject& b = s.createObject("b");
  auto& sa = a.addComponent<Scripted>(&j, "a");
  auto& sb = b.addComponent<Scripted>(&j, "b");
  // a turns itself off and deactivates b before b has started.
  sa.onStart = [&] {
    sa.setEnabled(false);
    b.setActive(false);
  };
  j.clear();
  s.frame(kDt);
  EXPECT_EQ(j, (Journal{"a:start", "a:disable", "b:disable"}));
  EXPECT_TRUE(sa.started());
  EXPECT_FALSE(sb.started());
  j.clear();
  sa.setEnabled(true);
  b.setActive(true);
  s.frame(kDt);
  EXPECT_EQ(j, (Journal{"a:enable", "b:enable", "a:update", "b:start", "b:update"}));
}

TEST(SceneFrameLoop, FixedUpdateRunsOnlyForStartedComponentsInOrderAndSeesChangesAtOnce) {
  Scene s;
  Journal j;
  GameObject& p0 = s.createObject("p0");
  GameObject& p1 = s.createObject("p1");
  GameObject& p2 = s.createObject("p2");
  auto& f0 = p0.addComponent<Stepped>(&j, "f0");
  p1.addComponent<Scripted>(&j, "s");
  auto& f2 = p2.addComponent<Stepped>(&j, "f2");
  j.clear();
  // The first step comes before anything has started.
  s.frame(kStepDt);
  EXPECT_EQ(j, (Journal{"f0:start", "f0:update", "s:start", "s:update", "f2:start", "f2:update"}));

  j.clear();
  s.frame(kStepDt);
  EXPECT_EQ(j, (Journal{"f0:fixed", "f2:fixed", "f0:update", "s:update", "f2:update"}));

  // f0 switches f2 off in the step: f2 misses the step and the Update; back
  // on, it steps again in its place.
  bool once = true;
  f0.onFixed = [&] {
    if (once) f2.setEnabled(false);
    once = false;
  };
  j.clear();
  s.frame(kStepDt);
  EXPECT_EQ(j, (Journal{"f0:fixed", "f2:disable", "f0:update", "s:update"}));
  j.clear();
  f2.setEnabled(true);
  s.frame(kStepDt);
  EXPECT_EQ(j,
            (Journal{"f2:enable", "f0:fixed", "f2:fixed", "f0:update", "s:update", "f2:update"}));

  // A component added during a step starts in this frame's Update (the step
  // is an earlier phase) and steps from the next frame on.
  Stepped* added = nullptr;
  f2.onFixed = [&] {
    if (!added) added = &p1.addComponent<Stepped>(&j, "n");
  };
  j.clear();
  s.frame(kStepDt);
  EXPECT_EQ(j, (Journal{"f0:fixed", "f2:fixed", "n:enable", "f0:update", "s:update", "f2:update",
                        "n:start", "n:update"}));
  j.clear();
  s.frame(kStepDt);
  EXPECT_EQ(j, (Journal{"f0:fixed", "f2:fixed", "n:fixed", "f0:update", "s:update", "f2:update",
                        "n:update"}));

  // Deactivated by an earlier step and reactivated before its turn: it steps.
  f0.onFixed = [&] {
    p2.setActive(false);
    p2.setActive(true);
  };
  j.clear();
  s.frame(kStepDt);
  EXPECT_EQ(j, (Journal{"f0:fixed", "f2:disable", "f2:enable", "f2:fixed", "n:fixed", "f0:update",
                        "s:update", "f2:update", "n:update"}));
}

TEST(SceneFrameLoop, OrderSurvivesDestructionAndComponentsAddedLaterGoLast) {
  Scene s;
  Journal j;
  GameObject& a = s.createObject("a");
  GameObject& b = s.createObject("b");
  GameObject& c = s.createObject("c");
  a.addComponent<Scripted>(&j, "a1");
  b.addComponent<Scripted>(&j, "b1");
  c.addComponent<Stepped>(&j, "c1");
  s.frame(kStepDt);
  s.destroy(b);
  s.frame(kStepDt);
  GameObject& d = s.createObject("d");  // takes b's slot
  d.addComponent<Stepped>(&j, "d1");
  a.addComponent<Stepped>(&j, "a2");
  s.frame(kStepDt);
  c.setActive(false);
  c.setActive(true);
  j.clear();
  s.frame(kStepDt);
  EXPECT_EQ(j, (Journal{"c1:fixed", "d1:fixed", "a2:fixed", "a1:update", "c1:update", "d1:update",
                        "a2:update"}));
}

TEST(SceneFrameLoop, ParentAndChildDestroyedInOneFrameGoOnceAndSpareWhatTheirHooksMade) {
  Scene s;
  Journal j;
  GameObject& parent = s.createObject("parent");
  GameObject& child = s.createObject("child", &parent);
  child.addComponent<Scripted>(&j, "child");
  GameObject& other = s.createObject("other");
  auto& so = other.addComponent<Scripted>(&j, "other");
  // Made after the child is freed: it may reuse the child's memory.
  Ref<GameObject> made;
  so.onDestroy = [&] { made = s.createObject("made").ref(); };
  s.destroy(parent);
  s.destroy(other);
  s.destroy(child);
  j.clear();
  s.frame(kDt);
  EXPECT_EQ(j, (Journal{"child:start", "child:update", "other:start", "other:update",
                        "child:disable", "child:destroy", "other:disable", "other:destroy"}));
  ASSERT_TRUE(made);
  EXPECT_EQ(s.find("made"), made.get());
  EXPECT_EQ(s.objectCount(), 1u);
}

TEST(SceneQueries, FindByNameTakesTheFirstActiveOfThatNameAndFollowsRenames) {
  Scene s;
  GameObject& first = s.createObject("pedal");
  GameObject& second = s.createObject("pedal");
  GameObject& holder = s.createObject("hud");
  GameObject& child = s.createObject("pedal", &holder);
  EXPECT_EQ(s.find("pedal"), &first);
  first.setActive(false);
  EXPECT_EQ(s.find("pedal"), &second);
  second.setName("gas");
  EXPECT_EQ(s.find("pedal"), &child);
  EXPECT_EQ(s.find("gas"), &second);
  holder.setActive(false);
  EXPECT_EQ(s.find("pedal"), nullptr);
  first.setActive(true);
  EXPECT_EQ(s.find("pedal"), &first);
  s.destroy(first);
  EXPECT_EQ(s.find("pedal"), &first);  // until the frame ends
  s.flushDestroyed();
  EXPECT_EQ(s.find("pedal"), nullptr);
  holder.setActive(true);
  EXPECT_EQ(s.find("pedal"), &child);
  EXPECT_EQ(s.find("nothing"), nullptr);
  EXPECT_EQ(s.find(""), nullptr);
}

namespace {

// Hooks on enabling and starting only: no Update of its own.
struct StartOnly : Component {
  Journal* journal = nullptr;
  std::string id;
  StartOnly(Journal* j, std::string i) : journal(j), id(std::move(i)) {}
  void OnEnable() override { journal->push_back(id + ":enable"); }
  void Start() override { journal->push_back(id + ":start"); }
};

}  // namespace

// The Update walk drops a component without an Update once it has started; it
// must still start in its place, once, also when it first wakes up later.
TEST(SceneFrameLoop, ComponentsWithoutAnUpdateStillStartInOrderAndOnlyOnce) {
  Scene s;
  Journal j;
  GameObject& a = s.createObject("a");
  GameObject& b = s.createObject("b");
  a.addComponent<Scripted>(&j, "s0");
  auto& quiet = a.addComponent<StartOnly>(&j, "q");
  b.setActive(false);
  b.addComponent<StartOnly>(&j, "late");
  b.addComponent<Scripted>(&j, "s1");
  j.clear();
  s.frame(kDt);
  EXPECT_EQ(j, (Journal{"s0:start", "s0:update", "q:start"}));

  j.clear();
  quiet.setEnabled(false);
  quiet.setEnabled(true);
  s.frame(kDt);
  EXPECT_EQ(j, (Journal{"q:enable", "s0:update"}));

  j.clear();
  b.setActive(true);
  s.frame(kDt);
  s.frame(kDt);
  EXPECT_EQ(j, (Journal{"late:enable", "s1:enable", "s0:update", "late:start", "s1:start",
                        "s1:update", "s0:update", "s1:update"}));
}
