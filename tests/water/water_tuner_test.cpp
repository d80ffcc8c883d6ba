// The tuning scene without a window: keys change the material the waves are
// read from, the read-out follows, and the camera dives.
#include <gtest/gtest.h>

#include "platform/input/input.h"
#include "platform/render/render_components.h"
#include "platform/ui/ui.h"
#include "support/source_assets.h"
#include "water/Float.h"
#include "water/SubmergedEffect.h"
#include "water/TidecraftHelperFunctions.h"
#include "water/water_demo_scene.h"

namespace {

struct Demo {
  eng::Scene scene;
  water::WaterDemoObjects o;
  eng::Input* input = nullptr;
  Demo() {
    support::useSourceAssets();
    o = water::buildWaterDemoScene(scene);
    input = scene.service<eng::Input>();
    scene.frame(1 / 60.0f);
  }
  void tap(const char* key) {
    input->pressKey(key);
    input->releaseKey(key);
    scene.frame(1 / 60.0f);
  }
  eng::Material& material() { return *o.water->getComponent<eng::MeshRenderer>()->material; }
  std::string readout() { return o.hud->getComponent<eng::Text>()->text; }
};

}  // namespace

TEST(WaterDemo, HasTheTuningPieces) {
  Demo d;
  ASSERT_TRUE(d.o.water && d.o.camera && d.o.terrain && d.o.hud && d.input);
  EXPECT_EQ(d.scene.findComponents<Float>().size(), 20u);
  ASSERT_NE(d.o.camera->getComponent<SubmergedEffect>(), nullptr);
  EXPECT_TRUE(d.o.camera->getComponent<SubmergedEffect>()->checkedIfAboveWater);
  EXPECT_EQ(eng::Camera::main(d.scene)->gameObject().name(), "Main Camera");
  EXPECT_NE(d.readout().find("Amp"), std::string::npos);
}

TEST(WaterDemo, KeysTuneTheWavesTheFloatsRideAndTheCameraDives) {
  Demo d;
  float amp = d.material().getFloat("_Amp");
  d.tap("]");
  d.tap("]");
  EXPECT_FLOAT_EQ(d.material().getFloat("_Amp"), amp + 0.1f);
  EXPECT_NE(d.readout().find(std::to_string(amp + 0.1f).substr(0, 4)), std::string::npos)
      << d.readout();

  // Pick _Velocity (7) and lower it; then reset brings everything back.
  float vel = d.material().getFloat("_Velocity");
  d.tap("7");
  d.tap("[");
  EXPECT_FLOAT_EQ(d.material().getFloat("_Velocity"), vel - 0.5f);
  d.tap("R");
  EXPECT_FLOAT_EQ(d.material().getFloat("_Velocity"), vel);
  EXPECT_FLOAT_EQ(d.material().getFloat("_Amp"), amp);

  // Amplitude never goes below 0.
  d.tap("1");
  for (int i = 0; i < 20; ++i) d.tap("[");
  EXPECT_EQ(d.material().getFloat("_Amp"), 0.0f);
  d.tap("R");

  d.tap("F");
  EXPECT_EQ(d.material().shader->name, "Tidecraft / Flat");
  d.tap("F");
  EXPECT_EQ(d.material().shader->name, "Tidecraft / Waves");

  // Hold S: the camera sinks below the surface and the underwater look comes on.
  auto* fx = d.o.camera->getComponent<SubmergedEffect>();
  d.input->pressKey("S");
  for (int i = 0; i < 120 && fx->checkedIfAboveWater; ++i) d.scene.frame(1 / 60.0f);
  d.input->releaseKey("S");
  EXPECT_FALSE(fx->checkedIfAboveWater);
  EXPECT_LT(d.o.camera->position().y, fx->waterHeight);
  EXPECT_TRUE(eng::RenderSettings::of(d.scene).fog);
}
