// The water tuning scene drawn in a real window (SDL's offscreen driver
// unless a display is set): water under the sky from above, the underwater
// fog and plain background after a dive, the sky back on surfacing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/core/scene.h"
#include "platform/render/gl_renderer.h"
#include "platform/render/render_components.h"
#include "platform/ui/ui_system.h"
#include "platform/window/window.h"
#include "support/gl.h"
#include "support/source_assets.h"
#include "water/SubmergedEffect.h"
#include "water/water_demo_scene.h"

namespace {

using support::Px;

class WaterDemoFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string err;
    window = support::openTestWindow(640, 360, &err);
    if (!window) GTEST_SKIP() << "no window: " << err;
    support::useSourceAssets();
    renderer = eng::GlRenderer::create({}, &err);
    ASSERT_NE(renderer, nullptr) << err;
    objects = water::buildWaterDemoScene(scene);
    scene.addSystem(renderer);
    eng::UiSystem::install(scene).setScreenSize(window->width(), window->height());
    renderer->setViewport(window->width(), window->height());
  }
  void draw(const char* shot) {
    scene.frame(1.0f / 60);
    frame = support::grab(*renderer, std::string("water_") + shot);
  }
  Px at(float fx, float fy) const { return frame.atFraction(fx, fy); }
  static bool near(Px p, eng::Color c, int tol) {
    return std::abs(p.r - static_cast<int>(c.r * 255)) <= tol &&
           std::abs(p.g - static_cast<int>(c.g * 255)) <= tol &&
           std::abs(p.b - static_cast<int>(c.b * 255)) <= tol;
  }

  std::unique_ptr<eng::Window> window;
  std::shared_ptr<eng::GlRenderer> renderer;
  eng::Scene scene;
  water::WaterDemoObjects objects;
  support::Shot frame;
};

TEST_F(WaterDemoFrame, AboveBelowAndBackAgain) {
  auto* fx = objects.camera->getComponent<SubmergedEffect>();
  ASSERT_NE(fx, nullptr);
  for (int i = 0; i < 10; ++i) scene.frame(1.0f / 60);
  draw("above");
  // Water fills the lower middle: bluish, not the underwater fog.
  Px water = at(0.5f, 0.8f);
  EXPECT_GT(water.b, water.r) << water.r << "," << water.g << "," << water.b;
  EXPECT_FALSE(near(at(0.5f, 0.05f), fx->underWaterColor, 12)) << "the sky, not fog";

  objects.camera->setPosition(objects.camera->position() + eng::Vec3{0, -4, 0});
  draw("below");
  EXPECT_FALSE(fx->checkedIfAboveWater);
  int fogged = 0, samples = 0;
  // Looking ahead and down into the lake (the surface overhead keeps some light).
  for (float y = 0.45f; y < 1; y += 0.1f)
    for (float x = 0.05f; x < 1; x += 0.1f, ++samples)
      fogged += near(at(x, y), fx->underWaterColor, 30);
  EXPECT_GT(fogged, samples * 9 / 10) << "under water the fog colour dominates";

  objects.camera->setPosition(objects.camera->position() + eng::Vec3{0, 4, 0});
  draw("surfaced");
  EXPECT_TRUE(fx->checkedIfAboveWater);
  EXPECT_FALSE(near(at(0.5f, 0.05f), fx->underWaterColor, 12));
}

}  // namespace
