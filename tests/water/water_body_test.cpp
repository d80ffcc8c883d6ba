// Builders: what a course gets from one call, and what the styles set.
#include "water/water_body.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/core/log.h"
#include "platform/render/render_components.h"
#include "platform/render/terrain.h"
#include "support/source_assets.h"
#include "water/Float.h"
#include "water/TidecraftHelperFunctions.h"

// One build call is checked in two stages: first the objects as built, then the buoy's height
// after a single frame has run.
TEST(WaterBuilders, CourseWaterMakesBodyPropsAndTheUnderwaterEye) {
  support::useSourceAssets();
  eng::Scene s;
  auto& course = s.createObject("Course 4");
  auto& eye = s.createObject("Main Camera");
  eye.addComponent<eng::Camera>();
  water::CourseWater w;
  w.x0 = 60;
  w.x1 = 90;
  w.surfaceY = 594;
  w.centreZ = -43;
  w.style = water::WaterStyle::Sea;
  w.waves.amp = 0.4f;  // one override, the rest from the style
  w.floating.push_back({"buoy", {70, 0, -40}, 0.2f});
  w.floating.push_back({"barrel", {80, 0, -45}, 0.1f});
  // Capture must start before the build, since the message naming the barrel is logged during it.
  eng::devlog::Capture log;
  water::CourseWaterObjects got = water::buildCourseWater(s, w, &course, &eye);

  ASSERT_NE(got.water, nullptr);
  EXPECT_EQ(got.water->parent(), &course);
  // x is the middle of x0 and x1, (60 + 90) / 2 = 75; y and z are surfaceY and centreZ.
  EXPECT_EQ(got.water->position(), (eng::Vec3{75, 594, -43}));
  auto* mr = got.water->getComponent<eng::MeshRenderer>();
  ASSERT_TRUE(mr && mr->material && mr->material->shader);
  EXPECT_EQ(mr->material->shader->name, "Tidecraft / Waves");
  water::WaveParams sea = water::preset(water::WaterStyle::Sea).waves;
  // Read back from the material, because that is where WaveFunction takes its waves from.
  water::WaveParams p = water::readWaveParams(*mr->material);
  EXPECT_EQ(p.amp, 0.4f);
  EXPECT_EQ(p.steepness, sea.steepness);
  EXPECT_EQ(p.fadeout, sea.fadeout);
  // 30 x 24 at half a metre: 60 x 48 cells.
  EXPECT_EQ(mr->mesh->positions.size(), 61u * 49u);

  // The barrel is logged about, yet it still has to come back as a floating prop.
  ASSERT_EQ(got.floating.size(), 2u);
  EXPECT_TRUE(log.contains("barrel"));
  for (auto* f : got.floating) {
    auto* fl = f->getComponent<Float>();
    ASSERT_NE(fl, nullptr);
    EXPECT_EQ(fl->waterBody.get(), got.water);
  }
  ASSERT_NE(got.submerged, nullptr);
  EXPECT_EQ(got.submerged->waterBody.get(), got.water);
  EXPECT_EQ(got.submerged->underWaterColor, water::preset(water::WaterStyle::Sea).underWaterColor);

  // The props ride the surface on the first frame.
  eye.setPosition({70, 600, -50});
  // The eye is placed before this frame because the expected height below uses fade-out, which
  // depends on the main camera's distance. Time stands still between the frame and the check, so
  // the same wave height can be worked out again.
  s.frame(1 / 60.0f);
  eng::Vec3 buoy = got.floating[0]->position();
  EXPECT_FLOAT_EQ(
      buoy.y, 594 + 0.2f + TidecraftHelperFunctions::WaveFunction(buoy.x, buoy.z, got.water, true));
}

TEST(WaterBuilders, FlatWaterAndGridLimits) {
  support::useSourceAssets();
  eng::Scene s;
  water::WaterBodyDesc d = water::preset(water::WaterStyle::River);
  d.flat = true;
  d.size = {1000, 3};
  auto& o = water::makeWaterBody(s, d);
  auto* mr = o.getComponent<eng::MeshRenderer>();
  EXPECT_EQ(mr->material->shader->name, "Tidecraft / Flat");
  // Still carries its waves for when the shader is switched back.
  EXPECT_EQ(water::readWaveParams(*mr->material).amp, d.waves.amp);
  // At most 256 cells a side.
  EXPECT_EQ(mr->mesh->positions.size(), 257u * 7u);

  water::WaterStyle st;
  EXPECT_TRUE(water::parseStyle("river", &st));
  EXPECT_EQ(st, water::WaterStyle::River);
  EXPECT_TRUE(water::parseStyle("sea", &st));
  EXPECT_EQ(st, water::WaterStyle::Sea);
  // Only the return value is checked for an unknown name, not what st holds afterwards.
  EXPECT_FALSE(water::parseStyle("ocean", &st));
}

TEST(WaterBuilders, ShoreHoldsTheWaterInItsBowl) {
  eng::Scene s;
  water::ShoreDesc d;
  d.centre = {30, 0, -40};
  d.waterY = 590;
  // Around the centre this spans x -10 to 70 and z -70 to -10, the corners probed below.
  d.size = {80, 60};
  d.bedDepth = 5;
  d.rimHeight = 7;
  auto& land = water::makeShore(s, d);
  auto* t = land.getComponent<eng::Terrain>();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(eng::Terrain::active(s), t);
  // Bed depth plus rim height: 5 + 7.
  EXPECT_EQ(t->size.y, 12.0f);
  EXPECT_LT(t->heightAt(30, -40), 590 - 3.0f) << "the middle is deep";
  // The corners stand above the water.
  for (eng::Vec2 c :
       {eng::Vec2{-10, -70}, eng::Vec2{70, -70}, eng::Vec2{-10, -10}, eng::Vec2{70, -10}})
    EXPECT_GT(t->heightAt(c.x, c.y), 590) << c.x << ", " << c.y;
  auto* mr = land.getComponent<eng::MeshRenderer>();
  ASSERT_TRUE(mr && mr->mesh);
  EXPECT_EQ(mr->mesh->positions.size(), static_cast<size_t>(d.samples) * d.samples);
  // This is the terrain's vertical extent, not the rim's world height, which would be near 597.
  EXPECT_EQ(TidecraftHelperFunctions::GetTerrainMaxHeight(s), 12.0f);
}
