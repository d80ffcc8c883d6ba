#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/scene.h"
#include "platform/input/input.h"
#include "platform/physics/collider.h"
#include "platform/physics/collision.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/render_components.h"
#include "platform/vehicle/skid_marks.h"
#include "platform/vehicle/vehicle_controller.h"
#include "support/fakes.h"

using namespace eng;

namespace {

constexpr float kStep = 0.02f;

using support::FakePedals;

struct Rig {
  Scene scene;
  Input* input = nullptr;
  std::shared_ptr<FakePedals> pedals = std::make_shared<FakePedals>();
  GameObject* truck = nullptr;
  VehicleController* car = nullptr;
  RigidBody* body = nullptr;

  explicit Rig(std::vector<Vec2> ground = {{-100, 0}, {400, 0}}, float friction = -1) {
    input = &Input::install(scene);
    PhysicsWorld::install(scene);
    GameObject& g = scene.createObject("Ground");
    g.setTag("Ground");
    auto& col = g.addComponent<GroundProfileCollider>();
    col.profile = std::move(ground);
    col.friction = friction;
  }

  // The truck as the game builds it: its own +z along world +x.
  GameObject& spawnTruck(Vec3 at) {
    Scene::BuildScope scope(scene);
    GameObject& t = scene.createObject("Truck");
    t.setPose(at, Quat::euler(0, 90, 0));
    body = &t.addComponent<RigidBody>();
    body->setMass(1300);
    body->setNeverSleep(true);
    body->setConstraints(104);
    GameObject& chassis = scene.createObject("Chassis", &t);
    chassis.setTag("Player");
    chassis.setLocalPosition({0, 0.1f, 0});
    chassis.addComponent<BoxCollider>().size = {1.8f, 0.5f, 3.8f};
    GameObject& cab = scene.createObject("Cab", &t);
    cab.setTag("Player");
    cab.setLocalPosition({0, 0.85f, 1.3f});
    cab.addComponent<BoxCollider>().size = {1.7f, 1.0f, 1.1f};
    car = &t.addComponent<VehicleController>();
    car->pedals = pedals;
    truck = &t;
    return t;
  }

  void run(int frames) {
    for (int i = 0; i < frames; ++i) scene.frame(kStep);
  }
  float x() const { return truck->position().x; }
};

}  // namespace

TEST(PedalOverride, FlagsAndKeysRaiseTheirInputsAndTheHandbrakeFlagOverridesTheOwnControl) {
  struct Case {
    const char* name;
    bool control;
    std::vector<std::string> keys;
    bool gasFlag, brakeFlag, handFlag;
    float gas, brake, hand;
  } cases[] = {
      {"both pedals held", true, {}, true, true, false, 1, 1, 0},
      {"own full handbrake, flag clear", false, {}, false, false, false, 0, 0, 0},
      {"own full handbrake, flag set", false, {}, false, false, true, 0, 0, 1},
      {"own gas key stands", true, {"Right"}, false, false, false, 1, 0, 0},
      {"own brake key plus gas flag", true, {"A"}, true, false, false, 1, 1, 0},
      {"Space holds the handbrake", true, {"Space"}, false, false, false, 0, 0, 1},
      {"Space and the handbrake flag", true, {"Space"}, false, false, true, 0, 0, 1},
      {"Space with gas and brake flags", true, {"Space"}, true, true, false, 1, 1, 1},
      {"keys ignored with the own control off",
       false,
       {"Space", "D"},
       false,
       false,
       false,
       0,
       0,
       0},
      {"no keys, no flags", true, {}, false, false, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.spawnTruck({0, 1.2f, 0});
    rig.car->controlEnabled = c.control;
    rig.run(1);
    for (auto& k : c.keys) rig.input->pressKey(k);
    rig.pedals->gas = c.gasFlag;
    rig.pedals->brake = c.brakeFlag;
    rig.pedals->hand = c.handFlag;
    rig.run(1);
    EXPECT_EQ(rig.car->gasInput, c.gas) << c.name;
    EXPECT_EQ(rig.car->brakeInput, c.brake) << c.name;
    EXPECT_EQ(rig.car->handbrakeInput, c.hand) << c.name;
  }
}

TEST(PedalOverride, ReleasingTheHandbrakeFlagReleasesItAtTheNextTick) {
  Rig rig;
  rig.spawnTruck({0, 1.2f, 0});
  rig.pedals->hand = true;
  rig.run(1);
  EXPECT_EQ(rig.car->handbrakeInput, 1.0f);
  rig.pedals->hand = false;
  rig.run(1);
  EXPECT_EQ(rig.car->handbrakeInput, 0.0f);
}

TEST(PedalOverride, TheHandbrakeHoldsWhileItsPedalOrSpaceIsHeldAndGoesWithTheLast) {
  Rig rig;
  rig.spawnTruck({0, 1.2f, 0});
  rig.pedals->hand = true;
  rig.input->pressKey("Space");
  rig.run(1);
  EXPECT_EQ(rig.car->handbrakeInput, 1.0f);
  rig.pedals->hand = false;  // the pedal goes, Space still holds
  rig.run(1);
  EXPECT_EQ(rig.car->handbrakeInput, 1.0f);
  rig.input->releaseKey("Space");
  rig.run(1);
  EXPECT_EQ(rig.car->handbrakeInput, 0.0f);
}

// A key and the on-screen pedal it names drive the truck the same way, alone
// and together with the other pedals.
TEST(Driving, KeysDriveTheTruckExactlyAsThePedalsTheyName) {
  struct Drive {
    std::vector<std::string> keys;
    bool gas, brake, hand;
  };
  struct Case {
    const char* name;
    Drive pedal, key;
  } cases[] = {
      {"gas: Right", {{}, true, false, false}, {{"Right"}, false, false, false}},
      {"gas: D", {{}, true, false, false}, {{"D"}, false, false, false}},
      {"brake: Left", {{}, false, true, false}, {{"Left"}, false, false, false}},
      {"brake: A", {{}, false, true, false}, {{"A"}, false, false, false}},
      {"handbrake: Space with gas", {{}, true, false, true}, {{"Space"}, true, false, false}},
      {"handbrake: Space and its pedal", {{}, true, false, true}, {{"Space"}, true, false, true}},
  };
  auto drive = [](const Drive& d) {
    Rig rig;
    rig.spawnTruck({0, 1.2f, 0});
    rig.run(50);  // settle on the springs
    const float x0 = rig.x();
    for (auto& k : d.keys) rig.input->pressKey(k);
    rig.pedals->gas = d.gas;
    rig.pedals->brake = d.brake;
    rig.pedals->hand = d.hand;
    rig.run(150);  // 3 s
    return rig.x() - x0;
  };
  for (const Case& c : cases) {
    const float byPedal = drive(c.pedal), byKey = drive(c.key);
    EXPECT_EQ(byKey, byPedal) << c.name;
    // Each case moves the truck, or (handbrake) holds it where gas alone would not.
    if (c.pedal.hand) {
      EXPECT_LT(std::fabs(byKey), 0.5f) << c.name;
    } else {
      EXPECT_GT(std::fabs(byKey), 1.0f) << c.name;
    }
  }
}

TEST(Driving, GasDrivesAlongXBrakeStopsAndBrakeFromStandstillReversesSlowly) {
  Rig rig;
  rig.spawnTruck({0, 1.2f, 0});
  rig.run(50);  // settle on the springs
  EXPECT_TRUE(rig.car->grounded());
  float x0 = rig.x();
  rig.pedals->gas = true;
  rig.run(200);  // 4 s
  float driven = rig.x() - x0;
  EXPECT_GT(driven, 15.0f);
  EXPECT_GT(rig.car->speed(), 6.0f);
  EXPECT_LE(rig.car->speed(), rig.car->maxSpeed + 0.5f);
  EXPECT_NEAR(rig.truck->position().z, 0.0f, 1e-4);  // held in the course plane

  rig.pedals->gas = false;
  rig.pedals->brake = true;
  int frames = 0;
  while (rig.car->speed() > 0.3f && frames < 400) {
    rig.run(1);
    ++frames;
  }
  EXPECT_LT(frames, 150) << "a full brake stops the truck within 3 s";
  // Still holding the brake: it backs up, slowly.
  float xs = rig.x();
  rig.run(150);
  EXPECT_LT(rig.x(), xs - 1.0f);
  EXPECT_LT(rig.car->speed(), -0.5f);
  EXPECT_GE(rig.car->speed(), -rig.car->maxReverseSpeed - 0.3f);
}

// Wheels stand on the road, on props and on kinematic bodies alike; a deck
// taken away drops the truck back onto the road.
TEST(Driving, WheelsStandOnPropsAndKinematicBodiesUntilTheyGo) {
  Rig road;
  road.spawnTruck({0, 1.2f, 0});
  road.run(60);
  const float onRoad = road.truck->position().y;
  struct Case {
    const char* name;
    bool kinematic;
    float deckX, deckLength;
    float placedAtX;  // where it stands for a frame before it is moved under the truck
  };
  const Case cases[] = {
      {"static deck", false, 0, 12, 0},
      {"kinematic deck", true, 0, 12, 0},
      // Its left edge far behind the truck and small props between: found by
      // its right edge all the same.
      {"long static deck", false, 90, 200, 90},
      {"static deck moved in", false, 0, 12, 300},
      {"kinematic deck moved in", true, 0, 12, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    for (int i = 0; i < 20; ++i) {
      GameObject& prop = rig.scene.createObject("Prop");
      prop.setPosition({8.0f + 3.0f * static_cast<float>(i), 5.0f, 0});
      prop.addComponent<BoxCollider>().size = {1, 1, 1};
    }
    GameObject& deck = rig.scene.createObject("Deck");
    deck.setPosition({c.placedAtX, 0.5f, 0});
    deck.addComponent<BoxCollider>().size = {c.deckLength, 1, 4};
    if (c.kinematic) {
      auto& rb = deck.addComponent<RigidBody>();
      rb.setKinematic(true);
      rb.setUseGravity(false);
    }
    rig.run(1);
    deck.setPosition({c.deckX, 0.5f, 0});
    rig.spawnTruck({0, 2.2f, 0});
    rig.run(60);
    EXPECT_TRUE(rig.car->grounded());
    EXPECT_NEAR(rig.truck->position().y, onRoad + 1.0f, 0.05f);
    rig.scene.destroy(deck);
    rig.run(150);
    EXPECT_NEAR(rig.truck->position().y, onRoad, 0.05f);
  }
}

TEST(Driving, HandbrakeHoldsTheTruckOnASlopeAndLaysSkidMarksWhenItSlides) {
  // A 10 % slope falling towards +x.
  Rig rig({{-100, 10}, {100, -10}});
  rig.spawnTruck({0, 1.2f, 0});
  rig.pedals->hand = true;
  rig.run(60);
  float held = rig.x();
  rig.run(150);
  EXPECT_NEAR(rig.x(), held, 0.05f);

  // Released, it rolls down; locked again at speed, the rear wheels slide and mark the ground.
  rig.pedals->hand = false;
  rig.pedals->gas = true;
  rig.run(150);
  EXPECT_GT(rig.x(), held + 10);
  GameObject* holder = rig.scene.find("SkidmarksManager(Clone)");
  ASSERT_NE(holder, nullptr);
  auto* marks = holder->getComponent<SkidMarks>();
  size_t before = marks->count();
  rig.pedals->gas = false;
  rig.pedals->hand = true;
  rig.run(40);
  EXPECT_TRUE(rig.car->wheelSkidding(2) || rig.car->wheelSkidding(3) || rig.car->speed() < 0.6f);
  EXPECT_GT(marks->count(), before + 3);
  // The marks lie on the ground under the truck's track.
  for (Vec3 m : marks->markCentres()) {
    EXPECT_NEAR(m.y, -m.x * 0.1f, 0.1f);
    EXPECT_LE(m.x, rig.x() + 0.1f);
  }
}

TEST(Driving, Mask106HoldsWorldXWithGasHeldWhileTheTruckSettles) {
  Rig rig;
  rig.spawnTruck({3, 1.6f, 0});
  rig.body->setConstraints(106);
  float x0 = rig.x();
  float y0 = rig.truck->position().y;
  rig.pedals->gas = true;
  rig.run(150);
  EXPECT_EQ(rig.x(), x0);
  EXPECT_LT(rig.truck->position().y, y0 - 0.1f);
  EXPECT_TRUE(rig.car->grounded());
  rig.body->setConstraints(104);
  rig.run(50);
  EXPECT_GT(rig.x(), x0 + 1.0f);
}

TEST(SkidMarksHolder, OneHolderPerDriveSharedByVehiclesAndClearedByDestroyingIt) {
  Rig rig;
  rig.spawnTruck({0, 1.2f, 0});
  rig.run(1);
  GameObject* holder = rig.scene.find("SkidmarksManager(Clone)");
  ASSERT_NE(holder, nullptr);
  ASSERT_NE(holder->getComponent<SkidMarks>(), nullptr);
  // A second vehicle (a restart) finds it and makes no other.
  GameObject& first = *rig.truck;
  rig.spawnTruck({20, 1.2f, 0});
  rig.run(1);
  int holders = 0;
  for (auto* r : rig.scene.roots()) holders += r->name() == "SkidmarksManager(Clone)" ? 1 : 0;
  EXPECT_EQ(holders, 1);

  // The mark count stays bounded however long the skid.
  auto* marks = holder->getComponent<SkidMarks>();
  for (int i = 0; i < 600; ++i) marks->add({i * 0.3f, 0, 0}, {i * 0.3f + 0.3f, 0, 0}, {0, 1, 0});
  EXPECT_EQ(marks->count(), SkidMarks::kMaxMarks);
  // All in one mesh, one strip of two triangles a mark; the newest replaced
  // the oldest.
  const auto* strip = holder->getComponent<MeshRenderer>();
  ASSERT_NE(strip, nullptr);
  EXPECT_EQ(strip->mesh->indices.size(), SkidMarks::kMaxMarks * 6);
  EXPECT_TRUE(holder->children().empty());
  const std::vector<Vec3> centres = marks->markCentres();
  EXPECT_NEAR(centres[0].x, 480 * 0.3f + 0.15f, 1e-3f);
  EXPECT_NEAR(centres[119].x, 599 * 0.3f + 0.15f, 1e-3f);
  EXPECT_NEAR(centres[120].x, 360 * 0.3f + 0.15f, 1e-3f);

  // The finish clears them by destroying the holder; the next vehicle makes a new one.
  rig.scene.destroy(*holder);
  rig.scene.destroy(first);
  rig.run(1);
  EXPECT_EQ(rig.scene.find("SkidmarksManager(Clone)"), nullptr);
  EXPECT_EQ(rig.scene.find("Skidmark"), nullptr);
  rig.spawnTruck({40, 1.2f, 0});
  rig.run(1);
  GameObject* fresh = rig.scene.find("SkidmarksManager(Clone)");
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->getComponent<SkidMarks>()->count(), 0u);
}

// The controller may outlive the body it drives (its object moved out from
// under it): the frame's visuals must look the chassis up again, not use the
// one the last step saw.
TEST(Driving, AControllerWhoseChassisIsGoneBeforeItsNextStepLetsGoOfIt) {
  Rig rig;
  GameObject& t = rig.scene.createObject("Truck");
  t.setPose({0, 1.2f, 0}, Quat::euler(0, 90, 0));
  auto& body = t.addComponent<RigidBody>();
  body.setMass(1300);
  body.setConstraints(104);
  t.addComponent<BoxCollider>().size = {1.8f, 0.5f, 3.8f};
  GameObject& drive = rig.scene.createObject("Drive", &t);
  auto& car = drive.addComponent<VehicleController>();
  car.pedals = rig.pedals;
  rig.pedals->gas = true;
  rig.run(30);
  ASSERT_TRUE(car.grounded());
  drive.setParent(nullptr);
  rig.scene.destroy(t);
  // Shorter than a physics step: Update runs with no step before it.
  rig.scene.frame(kStep * 0.25f);
  rig.scene.frame(kStep * 0.25f);
  EXPECT_FALSE(car.grounded());
  EXPECT_EQ(car.speed(), 0.0f);
}

// A wheel's visual sits where the chassis is shown, between steps too: one
// under the chassis object and one at the scene's root at the same corner
// agree, wherever the last step left the chassis.
TEST(Driving, WheelVisualsSitOnTheChassisAsItIsShown) {
  Rig rig;
  GameObject& t = rig.spawnTruck({0, 1.2f, 0});
  GameObject& under = rig.scene.createObject("Under", &t);
  GameObject& loose = rig.scene.createObject("Loose");
  rig.car->wheels = VehicleController::defaultWheels();
  rig.car->wheels[1].connection = rig.car->wheels[0].connection;
  rig.car->wheels[0].visual = under.ref();
  rig.car->wheels[1].visual = loose.ref();
  rig.pedals->gas = true;
  rig.run(120);
  ASSERT_GT(rig.car->speed(), 3.0f);
  for (int f = 0; f < 3; ++f) {
    rig.scene.frame(Time::fixedDeltaTime / 3);
    const Vec3 corner = rig.car->wheels[0].connection;
    EXPECT_EQ(under.localPosition().x, corner.x);
    EXPECT_EQ(under.localPosition().z, corner.z);
    EXPECT_LT(under.localPosition().y, corner.y);  // hanging on its spring
    const Vec3 want = t.transformPoint(under.localPosition());
    EXPECT_NEAR(distance(loose.position(), want), 0, 1e-4) << f;
  }
}

// The tyres grip as the surface under them lets them: on ice a handbrake stop
// from full speed runs far longer than on grass, and full gas from a standstill
// spins the rear wheels where on grass they bite.
TEST(Tyres, IceLengthensTheHandbrakeStopAndSpinsTheWheelsUnderFullGas) {
  struct Run {
    float stop = 0;  // m from the handbrake to standstill
    float spin = 0;  // most tread speed over the ground at a full-gas start, m/s
    float grip = 0;  // a rear wheel's grip on the ground
    bool skidded = false;
  };
  auto drive = [](float friction) {
    Run r;
    Rig rig({{-100, 0}, {800, 0}}, friction);
    rig.spawnTruck({0, 1.2f, 0});
    rig.run(50);
    rig.pedals->gas = true;
    for (int f = 0; f < 150; ++f) {
      rig.run(1);
      r.spin = std::max({r.spin, rig.car->wheelSlip(2), rig.car->wheelSlip(3)});
      r.skidded = r.skidded || rig.car->wheelSkidding(2);
    }
    r.grip = rig.car->wheelGrip(2);
    // Up to full speed wherever the tyres allow, then the handbrake alone.
    for (int f = 0; f < 1000 && rig.car->speed() < rig.car->maxSpeed - 0.5f; ++f) rig.run(1);
    EXPECT_GT(rig.car->speed(), rig.car->maxSpeed - 0.6f);
    rig.pedals->gas = false;
    rig.pedals->hand = true;
    const float x0 = rig.x();
    for (int f = 0; f < 1500 && rig.car->speed() > 0.05f; ++f) rig.run(1);
    r.stop = rig.x() - x0;
    return r;
  };
  const Run grass = drive(0.9f), ice = drive(0.28f);
  EXPECT_NEAR(grass.grip, 2.2f * 0.9f, 1e-4f);
  EXPECT_NEAR(ice.grip, 2.2f * 0.28f, 1e-4f);
  EXPECT_GT(grass.stop, 5.0f);
  EXPECT_GT(ice.stop, grass.stop * 2) << "grass " << grass.stop << " m, ice " << ice.stop << " m";
  EXPECT_LT(grass.spin, 0.1f);
  EXPECT_FALSE(grass.skidded);
  EXPECT_GT(ice.spin, 2.0f);
  EXPECT_TRUE(ice.skidded);
}
