/*
 * Drops three boxes, onto a truck bed, onto another box and onto the road, and checks that only
 * the one on the road makes a sound. Drop sets up silent audio, physics and the two surfaces, and
 * box() adds a falling box with the thump component. The sound lives on an object of its own
 * tagged "audio", which must survive the box and then disappear once it has played.
 */
#include "voice/box_thump.h"

#include <gtest/gtest.h>

#include "platform/audio/audio.h"
#include "platform/core/scene.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "support/source_assets.h"

namespace {

struct Drop {
  eng::Scene scene;
  Drop() {
    support::useSourceAssets();
    eng::audio::configure({.headless = true});
    eng::PhysicsWorld::install(scene);
    eng::AudioSystem::install(scene);
    eng::Scene::BuildScope build(scene);
    auto& ground = scene.createObject("Ground");
    // One unit high and centred at -0.5, so the road's surface is at y 0. The bed's surface is at
    // 1 + 0.1 = 1.1.
    ground.setPosition({0, -0.5f, 0});
    ground.addComponent<eng::BoxCollider>().size = {40, 1, 4};
    auto& bed = scene.createObject("Bed");
    bed.setTag("Player");
    bed.setPosition({10, 1, 0});
    bed.addComponent<eng::BoxCollider>().size = {3, 0.2f, 2};
  }
  BoxThump& box(eng::Vec3 at) {
    eng::Scene::BuildScope build(scene);
    auto& b = scene.createObject("Box");
    b.setTag("Box");
    b.setPosition(at);
    b.addComponent<eng::BoxCollider>().size = {0.5f, 0.5f, 0.5f};
    b.addComponent<eng::RigidBody>().setMass(5);
    auto& t = b.addComponent<BoxThump>();
    t.clip = eng::loadClip("sfx/thump.ogg");
    return t;
  }
  void run(float seconds) {
    for (float t = 0; t < seconds; t += 1.0f / 60) scene.frame(1.0f / 60);
  }
};

TEST(BoxThump, OnlyALostBoxThumpsAndTheSoundOutlivesIt) {
  Drop d;
  // The boxes are 0.5 high. This one starts with its underside at 1.35, 0.25 above the bed, and
  // comes to rest with its top at 1.6, below the next box's underside at 2.05.
  BoxThump& riding = d.box({10, 1.6f, 0});   // lands on the truck bed
  BoxThump& stacked = d.box({10, 2.3f, 0});  // lands on the other box
  BoxThump& lost = d.box({0, 1, 0});         // lands on the road
  ASSERT_NE(lost.clip, nullptr);
  // Waits two seconds at most and stops in the very frame of the thump, so the sound has only just
  // begun when the box is destroyed.
  for (int i = 0; i < 120 && !lost.thumped(); ++i) d.scene.frame(1.0f / 60);
  ASSERT_TRUE(lost.thumped());
  ASSERT_NE(lost.sound(), nullptr);
  // Taken while the box is alive: after the next frame `lost` is a dangling reference and only
  // this Ref may be used.
  eng::Ref<eng::GameObject> sound = lost.sound();
  // It outlives the box: a lost box may be removed in the same frame.
  d.scene.destroy(lost.gameObject());
  d.scene.frame(1.0f / 60);
  ASSERT_TRUE(sound);
  EXPECT_EQ(sound->tag(), "audio");
  EXPECT_TRUE(sound->getComponent<eng::AudioSource>()->isPlaying());
  d.run(1.0f);
  EXPECT_FALSE(sound);  // gone once played
  EXPECT_FALSE(riding.thumped());
  EXPECT_FALSE(stacked.thumped());
  EXPECT_EQ(d.scene.countWithTag("audio"), 0u);
}

}  // namespace
