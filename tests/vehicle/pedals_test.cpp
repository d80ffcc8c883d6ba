// The pedal flags and how the vehicle controller takes them.
#include <gtest/gtest.h>

#include <memory>

#include "platform/core/scene.h"
#include "platform/physics/physics_world.h"
#include "platform/vehicle/vehicle_controller.h"
#include "vehicle/Player.h"
#include "vehicle/PlayerPedals.h"

namespace {

struct Flags {
  bool gas, brake, hand;
};

// A copy taken now, so a test can compare it after the shared flags have moved on.
Flags flags() { return {Player::gasDown, Player::brakeDown, Player::HandbrakeDown}; }

// The flags are static: they outlive every scene and would leak from one test into the next in the
// same process.
void clearFlags() { Player::gasDown = Player::brakeDown = Player::HandbrakeDown = false; }

}  // namespace

TEST(Pedals, HandlersWriteTheSharedFlagsFromAnyInstance) {
  clearFlags();
  eng::Scene s;
  auto& live = s.createObject("live").addComponent<Player>();
  auto& stale = s.createObject("stale").addComponent<Player>();
  struct Step {
    void (Player::*handler)();
    Player* on;
    Flags after;
  };
  // The steps build on each other, so their order matters: each row lists all three flags after
  // its call. Presses and releases go to different instances on purpose, as with the gas pressed
  // through `stale` and released through `live`, which works only if the flags are shared.
  const Step steps[] = {
      {&Player::GasUp, &live, {false, false, false}},  // release without a press
      {&Player::GasDown, &stale, {true, false, false}},
      {&Player::BrakeDown, &live, {true, true, false}},
      {&Player::HandBrakeDown, &stale, {true, true, true}},
      {&Player::GasUp, &live, {false, true, true}},
      {&Player::HandBrakeUp, &live, {false, true, false}},
      {&Player::BrakeUp, &stale, {false, false, false}},
  };
  int i = 0;
  for (const Step& st : steps) {
    SCOPED_TRACE(i++);
    (st.on->*st.handler)();
    Flags f = flags();
    EXPECT_EQ(f.gas, st.after.gas);
    EXPECT_EQ(f.brake, st.after.brake);
    EXPECT_EQ(f.hand, st.after.hand);
  }
}

TEST(Pedals, ANewVehicleStartsWithEveryPedalReleased) {
  eng::Scene s;
  // All three are raised first; with flags already down the test would pass even if a new vehicle
  // reset nothing.
  Player::gasDown = Player::brakeDown = Player::HandbrakeDown = true;
  s.createObject("truck").addComponent<Player>();
  s.frame(1.0f / 60.0f);
  Flags f = flags();
  EXPECT_FALSE(f.gas);
  EXPECT_FALSE(f.brake);
  EXPECT_FALSE(f.hand);
}

TEST(Pedals, TheControllerTakesTheFlagsOverItsOwnInputs) {
  struct Case {
    bool own;  // the controller's own control
    Flags held;
    float gas, brake, hand;
  };
  // With its own control off the controller asks for full handbrake; the
  // handbrake flag overrides that both ways.
  const Case cases[] = {{true, {true, true, false}, 1, 1, 0},
                        {false, {false, false, false}, 0, 0, 0},
                        {false, {false, false, true}, 0, 0, 1},
                        {false, {true, false, false}, 1, 0, 0}};
  // The rows cover both sides of the override: with own control off and the flag up the handbrake
  // is 0, with the flag held it is 1. The gas in the last row shows that the pedals get through
  // with own control off too.
  for (const Case& c : cases) {
    eng::Scene s;
    eng::PhysicsWorld::install(s);
    auto& vc = s.createObject("truck").addComponent<eng::VehicleController>();
    vc.controlEnabled = c.own;
    vc.pedals = std::make_shared<PlayerPedals>();
    // Set after the vehicle is added and before the one frame that is stepped, so this frame reads
    // exactly these values.
    Player::gasDown = c.held.gas;
    Player::brakeDown = c.held.brake;
    Player::HandbrakeDown = c.held.hand;
    s.frame(1.0f / 60.0f);
    // Compared exactly after a single frame: the inputs must take the full 0 or 1 at once, with no
    // ramp towards it.
    EXPECT_EQ(vc.gasInput, c.gas);
    EXPECT_EQ(vc.brakeInput, c.brake);
    EXPECT_EQ(vc.handbrakeInput, c.hand);
  }
  // The last case leaves the gas held, which a later test would otherwise inherit.
  clearFlags();
}
