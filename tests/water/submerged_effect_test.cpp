// SubmergedEffect: the dive and surfacing state machine, what it saves and
// restores, the flat-water threshold, and the flares it touches.
#include <gtest/gtest.h>

#include "water/SubmergedEffect.h"
#include "water/TidecraftHelperFunctions.h"
#include "water_fixture.h"

namespace {

struct Dive {
  WaterScene s;
  eng::RenderSettings& rs;
  eng::MaterialRef sky;
  SubmergedEffect* fx = nullptr;

  explicit Dive(eng::Vec3 eyeStart, const char* shader = "Tidecraft / Waves",
                water::WaveParams w = {0.5f, 0.8f, 1.0f, 1.0f, 0.3f, 0.0f, 4, 60})
      : s(w, shader), rs(eng::RenderSettings::of(s.scene)) {
    s.water->setPosition({0, 1, 0});
    rs.fog = false;
    rs.fogColor = {0.9f, 0.8f, 0.7f, 1};
    rs.fogDensity = 0.02f;
    sky = eng::makeMaterial("Skybox / Gradient");
    rs.skybox = sky;
    s.camera->setPosition(eyeStart);
    fx = &s.camera->addComponent<SubmergedEffect>();
    fx->waterBody = s.water->ref();
  }
  void frame() { s.scene.frame(1 / 60.0f); }
  // Puts the eye exactly on the surface under it (at the current time).
  void eyeOnSurface(float x, float z) {
    float h = TidecraftHelperFunctions::WaveFunction(x, z, s.water, false) + s.water->position().y;
    s.camera->setPosition({x, h, z});
  }
  bool underWaterLook() const {
    return rs.fog && rs.fogColor == fx->underWaterColor &&
           rs.fogDensity == fx->underWaterVisiblity && rs.skybox && rs.skybox != sky &&
           rs.skybox->shader && rs.skybox->shader->name == "Diffuse";
  }
  bool aboveWaterLook() const {
    return !rs.fog && rs.fogColor == eng::Color(0.9f, 0.8f, 0.7f, 1) && rs.fogDensity == 0.02f &&
           rs.skybox == sky;
  }
};

}  // namespace

TEST(SubmergedEffect, DiveAndSurfaceRestoreTheScenesOwnFogAndSky) {
  Dive d({0, 5, -3});
  d.frame();
  EXPECT_EQ(d.s.camera->getComponent<eng::Camera>()->nearClip, 0.01f);
  EXPECT_TRUE(d.fx->checkedIfAboveWater);
  EXPECT_TRUE(d.aboveWaterLook());

  d.s.camera->setPosition({0, -3, -3});
  d.frame();
  EXPECT_FALSE(d.fx->checkedIfAboveWater);
  EXPECT_TRUE(d.underWaterLook());
  // Fog was off in the scene: it comes back off.
  d.s.camera->setPosition({0, 6, -3});
  d.frame();
  EXPECT_TRUE(d.aboveWaterLook());

  // A change made above water survives the next dive.
  d.rs.fog = true;
  d.rs.fogDensity = 0.05f;
  d.s.camera->setPosition({0, -3, -3});
  d.frame();
  EXPECT_TRUE(d.underWaterLook());
  auto firstPlainSky = d.rs.skybox;
  d.s.camera->setPosition({0, 6, -3});
  d.frame();
  EXPECT_TRUE(d.rs.fog);
  EXPECT_EQ(d.rs.fogDensity, 0.05f);
  EXPECT_EQ(d.rs.skybox, d.sky);
  // Each dive makes a new plain sky.
  d.s.camera->setPosition({0, -3, -3});
  d.frame();
  EXPECT_NE(d.rs.skybox, firstPlainSky);
}

TEST(SubmergedEffect, EyeExactlyAtTheSurfaceChangesNothing) {
  for (bool startAbove : {true, false}) {
    Dive d({2, startAbove ? 5.0f : -5.0f, 1});
    d.frame();
    d.frame();
    bool state = d.fx->checkedIfAboveWater;
    eng::RenderSettings before = d.rs;
    for (int i = 0; i < 20; ++i) {
      // Between ticks the time moves on by one step: aim at the next tick's surface.
      d.s.scene.setTimeScale(0);
      d.eyeOnSurface(2 + 0.1f * i, 1);
      d.frame();
      EXPECT_EQ(d.fx->waterHeight, d.s.camera->position().y);
      EXPECT_EQ(d.fx->checkedIfAboveWater, state);
      EXPECT_EQ(d.rs.fog, before.fog);
      EXPECT_EQ(d.rs.skybox, before.skybox);
    }
  }
}

TEST(SubmergedEffect, StartingUnderWaterLooksUnderWaterAndLeavesFlaresAlone) {
  Dive d({0, -4, 0});
  auto& flareObj = d.s.scene.createObject("Sun flare");
  auto& flare = flareObj.addComponent<eng::LensFlare>();
  flare.setEnabled(false);
  auto& hiddenObj = d.s.scene.createObject("Hidden flare");
  auto& hidden = hiddenObj.addComponent<eng::LensFlare>();
  hidden.setEnabled(false);
  hiddenObj.setActive(false);

  d.frame();
  EXPECT_TRUE(d.underWaterLook());
  EXPECT_EQ(d.rs.fogColor, eng::Color(0.53f, 0.66f, 0.69f, 1.0f));
  EXPECT_EQ(d.rs.fogDensity, 0.3f);
  EXPECT_FALSE(d.fx->checkedIfAboveWater);
  EXPECT_FALSE(flare.enabled());
  for (int i = 0; i < 10; ++i) d.frame();
  EXPECT_TRUE(d.underWaterLook());
  EXPECT_FALSE(flare.enabled());

  // First surfacing: the settings saved at the start come back, flares go on,
  // but never the one on an inactive object.
  d.s.camera->setPosition({0, 4, 0});
  d.frame();
  EXPECT_TRUE(d.aboveWaterLook());
  EXPECT_TRUE(flare.enabled());
  EXPECT_FALSE(hidden.enabled());
  d.s.camera->setPosition({0, -4, 0});
  d.frame();
  EXPECT_FALSE(flare.enabled());
  EXPECT_FALSE(hidden.enabled());
}

TEST(SubmergedEffect, ThresholdFollowsTheWavesOrTheFlatBody) {
  // Waved: the eye at the body's height is under water wherever the waves
  // stand above it (they lie between 0 and 2 amp, so nearly everywhere).
  Dive waved({0.3f, 1.2f, 0});
  waved.frame();
  float h = TidecraftHelperFunctions::WaveFunction(0.3f, 0, waved.s.water, false) + 1;
  EXPECT_EQ(waved.fx->waterHeight, h);
  ASSERT_GT(h, 1.2f);
  EXPECT_TRUE(waved.underWaterLook());

  // The same material on the flat shader: the threshold is the body's height.
  Dive flat({0.3f, 1.2f, 0}, "Tidecraft / Flat");
  flat.frame();
  EXPECT_EQ(flat.fx->waterHeight, 1.0f);
  EXPECT_TRUE(flat.aboveWaterLook());
  flat.s.camera->setPosition({0.3f, 0.99f, 0});
  flat.frame();
  EXPECT_TRUE(flat.underWaterLook());

  // Waves at full height however far the camera is: no fade-out here.
  Dive far({0, 1.2f, 0}, "Tidecraft / Waves", {0.5f, 0.8f, 1.0f, 1.0f, 0.3f, 0.0f, 4, 0.001f});
  far.frame();
  EXPECT_GT(far.fx->waterHeight, 1.0f);
}
