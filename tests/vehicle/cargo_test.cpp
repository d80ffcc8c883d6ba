// Cargo boxes and the finish line on small hand-built scenes.
#include <gtest/gtest.h>

#include <string>

#include "flow/GameController.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/physics/collider.h"
#include "platform/physics/collision.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "vehicle/BoxStuff.h"
#include "vehicle/FinishCollision.h"

namespace {

// A physics scene with a controller whose flags the tests read directly. Each case builds a new
// one, so no flag, tag or lost box carries over from the case before.
struct World {
  World() {
    eng::PhysicsWorld::install(scene);
    eng::GameObject& o = scene.createObject("GameController");
    o.setTag("GameController");
    gc = &o.addComponent<GameController>();
    // Nothing consumes the flags here: the test reads them.
    gc->setEnabled(false);
  }
  eng::GameObject& box(const std::string& name, eng::Vec3 at) {
    eng::GameObject& b = scene.createObject(name);
    b.setTag("Box");
    b.setPosition(at);
    b.addComponent<eng::RigidBody>().setMass(18);
    b.addComponent<eng::BoxCollider>().size = {0.8f, 0.4f, 0.45f};
    b.addComponent<BoxStuff>();
    return b;
  }
  // It has no rigid body, so it stays where it is put; the tag alone decides whether it stands for
  // the truck, a box or the ground.
  eng::GameObject& slab(const std::string& name, const std::string& tag, eng::Vec3 at) {
    eng::GameObject& g = scene.createObject(name);
    g.setTag(tag);
    g.setPosition(at);
    g.addComponent<eng::BoxCollider>().size = {6, 0.5f, 6};
    return g;
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) scene.frame(1.0f / 50.0f);
  }
  // Every sign of a loss must be there at once: tag dropped, body frozen, gravity off and removal
  // requested. It reads the box itself, so it works only until the end of the frame that removes
  // the box; tests that step past that hold a Ref instead.
  bool lost(eng::GameObject& b) {
    auto* rb = b.getComponent<eng::RigidBody>();
    return b.tag() == "Untagged" && rb->isKinematic() && !rb->useGravity() && b.destroyRequested();
  }
  eng::Scene scene;
  GameController* gc = nullptr;
};

}  // namespace

TEST(BoxStuff, LastingContactLosesTheBoxUnlessItIsTheTruckOrABox) {
  struct Case {
    const char* tag;
    bool lost;
  };
  // Exact, case-sensitive comparison: a near miss is just another body.
  const Case cases[] = {{"Player", false}, {"Box", false}, {"Untagged", true},
                        {"player", true},  {"BOX", true},  {"GameController", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    World w;
    // Five units below the box, so the single frame brings no contact of its own and the collision
    // handed in below is the only one.
    eng::GameObject& other = w.slab("other", c.tag, {0, -5, 0});
    eng::GameObject& b = w.box("box", {0, 0, 0});
    w.frames(1);  // first activation
    eng::Collision hit;
    hit.other = &other;
    hit.self = &b;
    b.getComponent<BoxStuff>()->OnCollisionStay(hit);
    EXPECT_EQ(w.lost(b), c.lost);
    EXPECT_EQ(w.gc->boxCrash, c.lost);
    EXPECT_EQ(b.tag(), c.lost ? "Untagged" : "Box");
  }
}

TEST(BoxStuff, ABoxLostEarlierInTheFrameTakesItsNeighbourWithIt) {
  World w;
  eng::GameObject& ground = w.slab("ground", "Untagged", {0, -5, 0});
  eng::GameObject& a = w.box("a", {0, 0, 0});
  eng::GameObject& b = w.box("b", {0, 0.5f, 0});
  w.frames(1);
  eng::Collision onGround{&ground, nullptr, &a};
  a.getComponent<BoxStuff>()->OnCollisionStay(onGround);
  ASSERT_TRUE(w.lost(a));
  // Box a still exists, since its removal waits for the end of the frame, but its tag is already
  // Untagged. To b it is now a body like the ground.
  eng::Collision onA{&a, a.getComponent<eng::RigidBody>(), &b};
  b.getComponent<BoxStuff>()->OnCollisionStay(onA);
  EXPECT_TRUE(w.lost(b));
  EXPECT_EQ(w.scene.countWithTag("Box"), 0u);
}

TEST(BoxStuff, RidingOnTheTruckOrOnAnotherBoxIsNeverLostButTheGroundIs) {
  World w;
  w.slab("truckBed", "Player", {0, 0, 0});
  w.slab("ground", "Untagged", {20, 0, 0});
  // Half the slab's height and half the box's make 0.25 + 0.2 = 0.45, so 0.46 starts the box 0.01
  // above the bed. The upper one at 0.87 is 0.41 higher, again 0.01 clear of a box 0.4 high.
  eng::GameObject& lower = w.box("lower", {0, 0.46f, 0});
  eng::GameObject& upper = w.box("upper", {0, 0.87f, 0});
  // A Ref, because this box is removed during the frames below and a plain reference would dangle.
  eng::Ref<eng::GameObject> onGround = w.box("onGround", {20, 0.46f, 0}).ref();
  w.frames(10);
  EXPECT_FALSE(onGround);  // lost and gone at the end of its frame
  EXPECT_TRUE(w.gc->boxCrash);
  // The disabled controller does not clear the flag, so it is lowered by hand. The 300 frames that
  // follow are six seconds in which the resting boxes must not raise it again.
  w.gc->boxCrash = false;
  w.frames(300);
  EXPECT_EQ(lower.tag(), "Box");
  EXPECT_EQ(upper.tag(), "Box");
  EXPECT_FALSE(w.gc->boxCrash);
  EXPECT_EQ(w.scene.countWithTag("Box"), 2u);
}

// A frame of two physics steps: the contact begins and lasts before the box's
// first tick, and the loss still reaches the controller.
TEST(BoxStuff, ABoxLostBeforeItsFirstTickStillRaisesBoxCrash) {
  World w;
  w.slab("ground", "Untagged", {0, -5, 0});
  w.frames(1);
  // The slab's top is at -5 + 0.25 = -4.75 and half the box is 0.2, so at -4.55 the box touches
  // from the first physics step.
  eng::Ref<eng::GameObject> b = w.box("box", {0, -4.55f, 0}).ref();
  w.scene.frame(2 * eng::Time::fixedDeltaTime);
  EXPECT_FALSE(b);  // lost and gone at the end of the frame
  EXPECT_TRUE(w.gc->boxCrash);
}

TEST(FinishCollision, OnlyTheTruckRaisesFinish) {
  const std::pair<const char*, bool> cases[] = {
      {"Player", true}, {"Box", false}, {"player", false}, {"Untagged", false}};
  for (auto [tag, raised] : cases) {
    SCOPED_TRACE(tag);
    World w;
    eng::GameObject& line = w.slab("FinishLine", "Untagged", {0, 0, 0});
    auto& fc = line.addComponent<FinishCollision>();
    // Placed 5 above the line, out of reach, so that only the collision passed to the handler can
    // raise the flag.
    eng::GameObject& other = w.slab("other", tag, {0, 5, 0});
    w.frames(1);
    // Opened after the set-up frame, so it holds only what the handler itself logs.
    eng::devlog::Capture log;
    eng::Collision hit{&other, nullptr, &line};
    fc.OnCollisionEnter(hit);
    EXPECT_EQ(w.gc->finish, raised);
    EXPECT_EQ(log.contains("Финиш"), raised);
  }
}
