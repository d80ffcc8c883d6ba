/*
 * Sets a truck on long flat ground with silent audio and compares its engine sound at idle with
 * the sound after three seconds of gas. The test holds the same pedal object as the vehicle
 * controller and the same audio source as EngineSound, so it presses the one and reads pitch and
 * volume from the other.
 */
#include <gtest/gtest.h>

#include "platform/audio/audio.h"
#include "platform/core/scene.h"
#include "platform/input/input.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/vehicle/vehicle_controller.h"
#include "support/fakes.h"
#include "support/source_assets.h"
#include "voice/truck_sounds.h"

namespace {

TEST(EngineSound, PitchRisesWithTheWheelsAndVolumeWithTheGas) {
  support::useSourceAssets();
  eng::audio::configure({.headless = true});
  eng::Scene scene;
  eng::Input::install(scene);
  eng::PhysicsWorld::install(scene);
  eng::AudioSystem::install(scene);
  auto gas = std::make_shared<support::FakePedals>();
  eng::AudioSource* src = nullptr;
  {
    eng::Scene::BuildScope build(scene);
    scene.createObject("Ground").addComponent<eng::GroundProfileCollider>().profile = {{-100, 0},
                                                                                       {400, 0}};
    auto& t = scene.createObject("Truck");
    // The turn of 90 degrees lays the truck's long side, z in its own axes, along x, the direction
    // in which the ground profile runs.
    t.setPose({0, 1.2f, 0}, eng::Quat::euler(0, 90, 0));
    auto& body = t.addComponent<eng::RigidBody>();
    body.setMass(1300);
    body.setNeverSleep(true);
    body.setConstraints(104);
    auto& chassis = scene.createObject("Chassis", &t);
    chassis.setTag("Player");
    chassis.addComponent<eng::BoxCollider>().size = {1.8f, 0.5f, 3.8f};
    t.addComponent<eng::VehicleController>().pedals = gas;
    src = &t.addComponent<eng::AudioSource>();
    src->clip = eng::loadClip("sfx/engine.ogg");
    src->loop = true;
    t.addComponent<EngineSound>();
  }
  // One second for the truck to drop onto its wheels, so that the idle values are not taken in
  // mid-fall.
  for (int i = 0; i < 50; ++i) scene.frame(0.02f);
  // Copied out, because the source's own fields change as the truck speeds up.
  const float idlePitch = src->pitch, idleVolume = src->volume;
  gas->gas = true;
  for (int i = 0; i < 150; ++i) scene.frame(0.02f);
  // The pitch must rise by a clear margin, not by jitter of the wheels, yet stay within the 2.5
  // checked below.
  EXPECT_GT(src->pitch, idlePitch + 0.2f);
  EXPECT_GT(src->volume, idleVolume);
  EXPECT_LE(src->pitch, 2.5f);
  EXPECT_TRUE(src->isPlaying());  // the loop keeps going
}

}  // namespace
