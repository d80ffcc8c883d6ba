/*
 * Runs the follow component in small headless scenes and compares the result with values worked
 * out by hand. One fixture pairs a truck with a camera for the movement tests; the other pairs a
 * controller with season templates for the ambience tests. Tests set the component's fields after
 * the fixture is built and before the first frame, because the starting offset is taken at first
 * activation. After that, a frame moves the camera, may turn it, and serves a pending ambience
 * request even when there is no target.
 */
#include <gtest/gtest.h>

#include "camera/kx_simpleCamFollow.h"
#include "flow/GameController.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"

namespace {

void expectVec(eng::Vec3 a, eng::Vec3 b, float tol = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// The camera starts at {0, 5, -10} and the truck at {20, 0, 0}; the expected numbers in the
// movement tests derive from these two places. Without a truck, the component's target stays
// unset.
struct Rig {
  eng::Scene scene;
  eng::GameObject* target = nullptr;
  eng::GameObject* cam = nullptr;
  kx_simpleCamFollow* follow = nullptr;
  explicit Rig(bool withTarget = true) {
    eng::Scene::BuildScope build(scene);
    if (withTarget) {
      target = &scene.createObject("Truck");
      target->setPosition({20, 0, 0});
    }
    cam = &scene.createObject("Main Camera");
    cam->setPosition({0, 5, -10});
    follow = &cam->addComponent<kx_simpleCamFollow>();
    if (target) follow->target = target->ref();
  }
};

// One tick covers clamp(1/laziness, 0, 1) of the gap, whatever the frame time.
TEST(FollowCamera, LazinessTable) {
  // Laziness 10 covers a tenth of the gap: x goes 0, 2, then 3.8. Values of 1 or less, down to 0,
  // would give a step of 1 or more and are capped at the whole gap; a negative one is raised to 0,
  // so the camera stays put.
  struct Case {
    float laziness;
    float fraction;
  } cases[] = {{10, 0.1f}, {4, 0.25f}, {1, 1}, {0.5f, 1}, {0, 1}, {-3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.laziness);
    Rig r;
    // Left on, the first activation would replace the offset below with the camera's own distance
    // from the truck, {-20, 5, -10}.
    r.follow->takeOffsetFromInitialPos = false;
    r.follow->generalOffset = {0, 2, -8};
    r.follow->laziness = c.laziness;
    const eng::Vec3 start = r.cam->position();
    const eng::Vec3 desired{20, 2, -8};
    r.scene.frame(0.5f);  // a long frame changes nothing: the step is per tick
    expectVec(r.cam->position(), start + (desired - start) * c.fraction);
    r.scene.frame(1.0f / 60);
    const eng::Vec3 once = start + (desired - start) * c.fraction;
    expectVec(r.cam->position(), once + (desired - once) * c.fraction);
  }
}

TEST(FollowCamera, LookAtTurnsTowardTargetAndOffKeepsRotation) {
  for (bool lookAt : {true, false}) {
    SCOPED_TRACE(lookAt);
    Rig r;
    r.follow->takeOffsetFromInitialPos = false;
    r.follow->generalOffset = {0, 3, -10};
    r.follow->lookAtTarget = lookAt;
    const eng::Quat tilted = eng::Quat::euler(0, 30, 0);
    r.cam->setRotation(tilted);
    r.scene.frame(1.0f / 60);
    // The position follows either way.
    expectVec(r.cam->position(),
              eng::Vec3{0, 5, -10} + (eng::Vec3{20, 3, -10} - eng::Vec3{0, 5, -10}) * 0.1f);
    if (lookAt) {
      const eng::Vec3 fwd = r.cam->rotation() * eng::Vec3{0, 0, 1};
      // The direction is measured from the camera's place after the move, so the turn has to come
      // after the step within a tick.
      expectVec(fwd, (r.target->position() - r.cam->position()).normalized());
    } else {
      const eng::Quat q = r.cam->rotation();
      EXPECT_NEAR(q.x, tilted.x, 1e-6f);
      EXPECT_NEAR(q.y, tilted.y, 1e-6f);
      EXPECT_NEAR(q.z, tilted.z, 1e-6f);
      EXPECT_NEAR(q.w, tilted.w, 1e-6f);
    }
  }
}

TEST(FollowCamera, OffsetFromInitialPlacementOnlyWithATarget) {
  {
    Rig r;  // offset taken: the camera holds its place relative to the truck
    r.follow->lookAtTarget = false;
    r.scene.frame(1.0f / 60);
    expectVec(r.follow->generalOffset, {-20, 5, -10});
    expectVec(r.cam->position(), {0, 5, -10});
    r.target->setPosition({30, 0, 0});
    r.scene.frame(1.0f / 60);
    // The truck moved 10 along x, so the wanted place is {10, 5, -10}; the default step of a tenth
    // brings the camera to x = 1.
    expectVec(r.cam->position(), {1, 5, -10});
  }
  {
    Rig r(false);  // no target at first activation: the configured offset stays
    r.follow->generalOffset = {1, 2, 3};
    r.scene.frame(1.0f / 60);
    expectVec(r.follow->generalOffset, {1, 2, 3});
  }
}

TEST(FollowCamera, MissingTargetWarnsOnceAndHoldsStill) {
  eng::devlog::Capture log;
  Rig r;
  r.scene.destroy(*r.target);  // gone at the end of this frame
  // From here the rig's raw target pointer dangles and must not be used. No frame has run yet, so
  // the camera never ticks with this truck.
  r.scene.flushDestroyed();
  const eng::Quat rot = r.cam->rotation();
  for (int i = 0; i < 3; ++i) r.scene.frame(1.0f / 60);
  auto warnings = [&] {
    // Counts matching lines rather than asking whether one exists, so a repeated warning would
    // show up.
    int n = 0;
    for (auto& l : log.lines())
      n += l.find("Warning: You should specify a target in the simpleCamFollow script.") !=
           std::string::npos;
    return n;
  };
  EXPECT_EQ(warnings(), 1);
  expectVec(r.cam->position(), {0, 5, -10});
  EXPECT_EQ(r.cam->rotation(), rot);

  // A target that comes and goes again does not bring the warning back.
  auto& truck = r.scene.createObject("Truck 2");
  r.follow->target = truck.ref();
  r.scene.frame(1.0f / 60);
  r.scene.destroy(truck);
  r.scene.frame(1.0f / 60);
  // The truck is still there during the previous frame and goes at its end, so this is the first
  // tick that finds the target missing again.
  r.scene.frame(1.0f / 60);
  EXPECT_EQ(warnings(), 1);
}

TEST(FollowCamera, SeasonBands) {
  kx_simpleCamFollow f;
  f.summer = eng::makeTemplate("summer", {}, {}, [](eng::GameObject&) {});
  f.winter = eng::makeTemplate("winter", {}, {}, [](eng::GameObject&) {});
  f.autumn = eng::makeTemplate("autumn", {}, {}, [](eng::GameObject&) {});
  // The levels sit on both sides of the band edges: 10 and 11, 20 and 21. Levels below 1 fall into
  // the first band.
  struct Case {
    int lvl;
    const char* season;
  } cases[] = {{-1, "summer"}, {0, "summer"},  {1, "summer"},  {10, "summer"},
               {11, "winter"}, {20, "winter"}, {21, "autumn"}, {30, "autumn"}};
  for (const Case& c : cases) EXPECT_EQ(f.SeasonTemplate(c.lvl)->name, c.season) << c.lvl;
}

// The controller's request, served by the camera's tick: one fresh copy of the
// season's template per request, the old copy destroyed.
struct Ambience {
  eng::Scene scene;
  GameController* gc = nullptr;
  kx_simpleCamFollow* follow = nullptr;
  eng::GameObject* cam = nullptr;
  Ambience() {
    eng::Scene::BuildScope build(scene);
    auto& g = scene.createObject("GameController");
    g.setTag("GameController");
    gc = &g.addComponent<GameController>();
    gc->setEnabled(false);  // only its flags take part
    cam = &scene.createObject("Main Camera");
    follow = &cam->addComponent<kx_simpleCamFollow>();
    // The seasons get different x positions, so a copy's place shows which template it came from.
    auto season = [](const char* name, eng::Vec3 at) {
      return eng::makeTemplate(name, at, {}, [](eng::GameObject&) {});
    };
    follow->summer = season("summer", {1, 0, 0});
    follow->winter = season("winter", {2, 0, 0});
    follow->autumn = season("autumn", {3, 0, 0});
  }
  // A request is one flag plus the current level, not a queue: a second call before the tick
  // overwrites the first. Levels 5 then 12 leave a single request for winter.
  void levelStart(int lvl) {
    gc->lvl = lvl;
    gc->createAmbSound = true;
  }
};

TEST(FollowCamera, AmbienceOneCopyPerRequestEvenWithoutATarget) {
  eng::devlog::Capture log;
  Ambience a;
  a.levelStart(5);
  a.levelStart(12);  // two starts before the camera's tick
  a.scene.frame(1.0f / 60);
  auto copies = a.scene.findAllWithTag("audio");
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0], a.follow->go.get());
  EXPECT_EQ(copies[0]->name(), "winter(Clone)");
  EXPECT_EQ(copies[0]->position(), (eng::Vec3{2, 0, 0}));  // the template's own placement
  EXPECT_EQ(copies[0]->parent(), nullptr);
  // The tick clears the flag; otherwise the next frame would make another copy.
  EXPECT_FALSE(a.gc->createAmbSound);
  EXPECT_TRUE(log.contains("Warning: You should specify a target"));

  // No request: nothing changes; a same-season request still starts afresh.
  eng::Ref<eng::GameObject> first = a.follow->go;
  a.scene.frame(1.0f / 60);
  EXPECT_EQ(a.follow->go.get(), first.get());
  // Level 20 is still winter, so the name cannot tell old from new; the reference to the first
  // copy going empty does.
  a.levelStart(20);
  a.scene.frame(1.0f / 60);
  EXPECT_FALSE(first);  // destroyed at the end of that frame
  ASSERT_EQ(a.scene.findAllWithTag("audio").size(), 1u);
  EXPECT_NE(a.follow->go.get(), nullptr);
  EXPECT_EQ(a.follow->go->name(), "winter(Clone)");
}

}  // namespace
