/*
 * Plays the camera rig scene through injected input and checks what the rig component does to the
 * follow script, the camera and the rigid body. The fixture installs physics and input before it
 * builds the scene, then finds the parts the tests look at. Tests set keys or axis values first
 * and then run scene.frame, since the rig reads them in its tick. Time moves only by the steps
 * passed to frame, which makes the jump timing exact enough to check.
 */
#include <gtest/gtest.h>

#include "camera/camera_rig_scene.h"
#include "camera/kx_simpleCamFollow.h"
#include "camera/simpleFollow_cubeMovement.h"
#include "platform/input/input.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/render_components.h"

namespace {

// The pointers are borrowed from the scene, which owns the components and lives as long as the
// fixture.
struct RigScene : ::testing::Test {
  eng::Scene scene;
  eng::Input* input = nullptr;
  simpleFollow_cubeMovement* rig = nullptr;
  kx_simpleCamFollow* follow = nullptr;
  eng::Camera* cam = nullptr;

  void SetUp() override {
    eng::PhysicsWorld::install(scene);
    input = &eng::Input::install(scene);
    camera_rig::buildCameraRigScene(scene);
    rig = scene.findComponents<simpleFollow_cubeMovement>().at(0);
    cam = eng::Camera::main(scene);
    // A failed assert in SetUp keeps the test body from running, so the tests may use these
    // pointers unchecked.
    ASSERT_NE(cam, nullptr);
    follow = cam->gameObject().getComponent<kx_simpleCamFollow>();
    ASSERT_NE(follow, nullptr);
  }
  // All keys are down during the same single frame and released after it, so two preset keys
  // compete within one tick.
  void tap(std::initializer_list<const char*> keys, float dt = 1.0f / 60) {
    for (auto* k : keys) input->pressKey(k);
    scene.frame(dt);
    for (auto* k : keys) input->releaseKey(k);
  }
};

TEST_F(RigScene, StartsOnPresetOneAndLaterKeysWinWithinATick) {
  scene.frame(1.0f / 60);
  EXPECT_EQ(rig->followScript.get(), follow);
  EXPECT_EQ(follow->generalOffset, (eng::Vec3{0, 0.2f, -10}));
  EXPECT_FALSE(follow->lookAtTarget);
  EXPECT_FALSE(cam->orthographic);

  // Both keys ask for a preset in one tick, and the values that remain are those of preset 3.
  tap({"1", "Keypad 3"});
  EXPECT_EQ(follow->generalOffset, (eng::Vec3{0, 0, -15}));
  EXPECT_FLOAT_EQ(follow->laziness, 20);
  EXPECT_FALSE(follow->lookAtTarget);
  EXPECT_TRUE(cam->orthographic);

  // Preset 2 turns look-at on and leaves the current rotation alone.
  const eng::Quat turned = eng::Quat::euler(10, 20, 0);
  cam->gameObject().setRotation(turned);
  rig->SetPreset(2);
  EXPECT_TRUE(follow->lookAtTarget);
  EXPECT_FLOAT_EQ(follow->laziness, 40);
  EXPECT_FALSE(cam->orthographic);
  EXPECT_EQ(cam->gameObject().rotation(), turned);
  // Preset 1 turns look-at off, so the rotation goes back to identity instead of keeping the old
  // turn.
  rig->SetPreset(1);
  EXPECT_EQ(cam->gameObject().rotation(), eng::Quat::identity());

  // Numbers outside 1 to 3 change nothing, so preset 1's offset is still there.
  for (int bad : {0, 4, -1}) rig->SetPreset(bad);
  EXPECT_EQ(follow->generalOffset, (eng::Vec3{0, 0.2f, -10}));
}

TEST_F(RigScene, LTogglesLookAtAndResetsRotationWhenTurnedOff) {
  scene.frame(1.0f / 60);
  ASSERT_FALSE(follow->lookAtTarget);
  const eng::Quat turned = eng::Quat::euler(0, 15, 0);
  cam->gameObject().setRotation(turned);
  // Input runs before the camera's tick, which then turns toward the cube.
  input->pressKey("L");
  scene.frame(1.0f / 60);
  input->releaseKey("L");
  EXPECT_TRUE(follow->lookAtTarget);
  // The exact angle depends on the follow script, so only a change is checked.
  EXPECT_NE(cam->gameObject().rotation(), turned);
  cam->gameObject().setRotation(turned);
  tap({"L"});
  EXPECT_FALSE(follow->lookAtTarget);
  EXPECT_EQ(cam->gameObject().rotation(), eng::Quat::identity());
}

TEST_F(RigScene, JumpNeedsStrictlyMoreThanTheIntervalAndAThreshold) {
  // Game time 0.3, 0.6, 0.9, 1.2 (exactly the interval: refused), then 1.5.
  input->setAxisOverride("Vertical", 1);
  for (int i = 0; i < 4; ++i) scene.frame(0.3f);
  EXPECT_FLOAT_EQ(rig->lastJump, 0);
  scene.frame(0.3f);
  EXPECT_FLOAT_EQ(rig->lastJump, 1.5f);
  // Held up, the next jump waits another interval.
  for (int i = 0; i < 4; ++i) scene.frame(0.3f);
  EXPECT_FLOAT_EQ(rig->lastJump, 1.5f);
  scene.frame(0.3f);
  EXPECT_FLOAT_EQ(rig->lastJump, 3.0f);

  input->setAxisOverride("Vertical", 0.05f);  // at the threshold: no jump
  // Runs from 3.0 to 4.8, well past the interval, so only the threshold can be holding the jump
  // back.
  for (int i = 0; i < 6; ++i) scene.frame(0.3f);
  EXPECT_FLOAT_EQ(rig->lastJump, 3.0f);

  input->setAxisOverride("Vertical", 0);
  tap({"Space"}, 0.3f);  // the "Jump" button counts in the frame it goes down
  // One more step after 4.8 gives 5.1. The tolerance absorbs the rounding of seventeen added
  // steps.
  EXPECT_NEAR(rig->lastJump, 5.1f, 1e-4f);
}

TEST_F(RigScene, HorizontalDriveAboveTheDeadBand) {
  scene.frame(1.0f / 60);
  eng::RigidBody* body = rig->rb.get();
  ASSERT_NE(body, nullptr);
  struct Case {
    float h;
    bool drives;
  } cases[] = {{0.1f, false}, {-0.1f, false}, {0.5f, true}, {-1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.h);
    // A starting speed that no driven case produces, so an untouched body can be told apart.
    body->setVelocity({1.25f, 0, 0});
    input->setAxisOverride("Horizontal", c.h);
    // Read in the tick, before the next physics step acts on it.
    rig->Update();
    // Driven speed is 7 times the axis: 0.5 gives 3.5 and -1 gives -7. At exactly 0.1 either way
    // the old 1.25 stays.
    EXPECT_FLOAT_EQ(body->velocity().x, c.drives ? 7 * c.h : 1.25f);
  }
}

}  // namespace
