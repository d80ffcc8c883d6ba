// Float: riding the surface, resting where the waves have faded, rocking
// without spinning away; and the noise it rocks by.
#include "water/Float.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/core/log.h"
#include "water/TidecraftHelperFunctions.h"
#include "water_fixture.h"

namespace {

// Angle in degrees between two rotations.
float angleBetween(eng::Quat a, eng::Quat b) {
  // The relative rotation's w is the cosine of half the angle. fabs treats q and -q as the same
  // rotation, dividing by the length removes scale drift, and min keeps rounding above 1 from
  // turning acos into NaN.
  eng::Quat d = a.inverse() * b;
  float w = std::fabs(d.w) / std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z + d.w * d.w);
  return eng::rad2deg(2 * std::acos(std::min(1.0f, w)));
}

struct Prop {
  eng::GameObject* object;
  Float* floater;
};

Prop addProp(WaterScene& s, eng::Vec3 at, float offset, float factor) {
  auto& o = s.scene.createObject("Crate");
  o.setPosition(at);
  // Starting tilted means a Float that reset the rotation instead of turning from it would show up
  // in the angle checks.
  o.setRotation(eng::Quat::euler(10, 30, 0));
  auto& f = o.addComponent<Float>();
  f.waterBody = s.water->ref();
  f.offset = offset;
  f.randomRotationFactor = factor;
  return {&o, &f};
}

}  // namespace

TEST(PerlinVector3, SameTimeSameVectorSmoothAndBounded) {
  eng::Vec3 prev = TidecraftHelperFunctions::PerlinVector3(0);
  float spread = 0;
  for (int i = 0; i <= 20000; ++i) {
    // Runs from -50 to 150 in steps of 0.01, so negative times and the crossing at zero are
    // covered too.
    float t = i * 0.01f - 50;
    eng::Vec3 v = TidecraftHelperFunctions::PerlinVector3(t);
    EXPECT_EQ(v, TidecraftHelperFunctions::PerlinVector3(t));
    for (float c : {v.x, v.y, v.z}) {
      ASSERT_GE(c, -1.05f) << t;
      ASSERT_LE(c, 1.05f) << t;
    }
    if (i > 0) {
      ASSERT_LT((v - prev).length(), 0.1f) << "jump at " << t;
    }
    spread = std::max(spread, std::fabs(v.x) + std::fabs(v.y) + std::fabs(v.z));
    prev = v;
  }
  // It does move: a constant would pass every check above.
  EXPECT_GT(spread, 0.5f);
  // The three rows differ.
  eng::Vec3 v = TidecraftHelperFunctions::PerlinVector3(3.3f);
  EXPECT_NE(v.x, v.y);
  EXPECT_NE(v.y, v.z);
}

TEST(Float, RidesTheSurfaceAtItsOffset) {
  WaterScene s({0.6f, 0.8f, 1.0f, 1.0f, 0.4f, 0.2f, 5, 200});
  s.water->setPosition({0, -1.5f, 2});
  Prop onSurface = addProp(s, {3, 7, 1}, 0, 4);
  // One prop starts above the water and the other far below, so the height reached can't depend on
  // where it began.
  Prop above = addProp(s, {-6, -20, 4}, 0.35f, 4);
  for (int frame = 0; frame < 120; ++frame) {
    s.scene.frame(1 / 60.0f);
    for (auto [p, off] : {std::pair{onSurface, 0.0f}, std::pair{above, 0.35f}}) {
      eng::Vec3 pos = p.object->position();
      // Sampled after the frame at the prop's own x and z. With a wave height of 0.2, the prop at
      // offset 0.35 must sit at 0.2 + 0.35 - 1.5 = -0.95.
      float h = TidecraftHelperFunctions::WaveFunction(pos.x, pos.z, s.water, true);
      ASSERT_FLOAT_EQ(pos.y, h + off - 1.5f) << "frame " << frame;
    }
  }
  // x and z never change.
  EXPECT_EQ(onSurface.object->position().x, 3.0f);
  EXPECT_EQ(onSurface.object->position().z, 1.0f);
}

TEST(Float, BeyondTheFadeRestsAndNeverSpinsAway) {
  // The camera is 40 away; the waves are gone at 30.
  WaterScene s({0.8f, 0.9f, 1.0f, 1.0f, 0.4f, 0.0f, 6, 30});
  s.water->setPosition({0, 2, 0});
  s.camera->setPosition({0, 2, -40});
  Prop p = addProp(s, {0, 5, 0}, 0.25f, 4);
  eng::Quat start = p.object->rotation();
  float widest = 0;
  for (int frame = 0; frame < 10000; ++frame) {
    s.scene.frame(1 / 60.0f);
    // Exact equality works because 2 + 0.25 has no rounding in binary; any leftover wave, however
    // small, would fail it.
    ASSERT_EQ(p.object->position().y, 2.25f) << "frame " << frame;
    // Factor 4 gives about 8 degrees per axis, or roughly 13.9 with all three combined, hence the
    // limit of 16. Over 10000 frames, about 167 s, turns that accumulated would pass it.
    widest = std::max(widest, angleBetween(start, p.object->rotation()));
  }
  // About 2 x factor per axis at most; composing small turns adds only a little.
  EXPECT_LT(widest, 16.0f);
  EXPECT_GT(widest, 0.5f) << "it should rock";
  eng::Quat q = p.object->localRotation();
  EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-5f);
}

TEST(Float, NoTurnWithoutFactorOrWhilePaused) {
  WaterScene s({0.5f, 0.8f, 1.0f, 1.0f, 0.4f, 0.0f, 6, 100});
  Prop still = addProp(s, {1, 0, 1}, 0, 0);
  Prop paused = addProp(s, {-2, 0, 3}, 0, 4);
  eng::Quat stillStart = still.object->rotation();
  s.scene.frame(1 / 60.0f);
  for (int i = 0; i < 60; ++i) s.scene.frame(1 / 60.0f);
  EXPECT_EQ(still.object->rotation(), stillStart);

  s.scene.setTimeScale(0);
  // One frame runs at zero time scale before the baseline is read, so a change carried over from
  // the last moving frame isn't counted as movement during the pause.
  s.scene.frame(1 / 60.0f);
  eng::Vec3 pos = paused.object->position();
  eng::Quat rot = paused.object->rotation();
  for (int i = 0; i < 60; ++i) {
    s.scene.frame(1 / 60.0f);
    ASSERT_EQ(paused.object->position(), pos);
    ASSERT_EQ(paused.object->rotation(), rot);
  }
}

TEST(Float, WithoutAWaterBodyItStaysPut) {
  WaterScene s({0.5f, 0.8f, 1.0f, 1.0f, 0.4f, 0.0f, 6, 100});
  Prop p = addProp(s, {1, 3, 1}, 0, 4);
  s.scene.destroy(*s.water);
  // Destruction is deferred, so flushing here empties the prop's reference before its first tick.
  s.scene.flushDestroyed();
  eng::devlog::Capture log;
  s.scene.frame(1 / 60.0f);
  s.scene.frame(1 / 60.0f);
  EXPECT_EQ(p.object->position(), (eng::Vec3{1, 3, 1}));
  EXPECT_TRUE(log.contains("no water body"));
}
