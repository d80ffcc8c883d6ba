// A course's water in front of the road, drawn in a real window (SDL's
// offscreen driver unless a display is set): where its surface stands between
// the eye and the truck, the truck still shows through it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/core/scene.h"
#include "platform/render/gl_renderer.h"
#include "platform/render/render_components.h"
#include "platform/ui/ui_system.h"
#include "platform/vehicle/vehicle_controller.h"
#include "platform/window/window.h"
#include "scene/levels/course_builder.h"
#include "sea_course.h"
#include "support/gl.h"
#include "support/source_assets.h"

namespace {

using support::Px;

TEST(CourseWaterFrame, TheTruckShowsThroughWaterStandingBetweenItAndTheEye) {
  support::useOffscreenVideo();
  std::string err;
  auto window = support::openTestWindow(640, 360, &err);
  if (!window) GTEST_SKIP() << "no window: " << err;
  support::useSourceAssets();
  auto renderer = eng::GlRenderer::create({}, &err);
  ASSERT_NE(renderer, nullptr) << err;
  eng::Scene scene;
  scene.addSystem(renderer);
  eng::UiSystem::install(scene).setScreenSize(window->width(), window->height());
  renderer->setViewport(window->width(), window->height());

  const levels::Level lv = support::seaInFrontOfTheRoad();
  eng::GameObject& course = scene.createObject("Level");
  levels::buildCourse(scene, lv, course);

  const eng::Vec3 at = levels::kCourseOrigin + eng::Vec3{50, 1.0f, 0};
  const eng::Color red{0.85f, 0.1f, 0.1f, 1};
  eng::GameObject& truck = scene.createObject("Truck");
  truck.setPosition(at);
  auto& body = scene.createObject("Body", &truck).addComponent<eng::MeshRenderer>();
  body.mesh = eng::meshes::box({4.6f, 1.6f, 1.8f});
  body.material = eng::makeMaterial("Diffuse", red);
  truck.addComponent<eng::VehicleController>();

  eng::GameObject& eye = scene.createObject("Main Camera");
  eye.setPosition(at + eng::Vec3{15, 3, -34});
  eye.setRotation(eng::Quat::euler(3, 0, 0));
  eye.addComponent<eng::Camera>().fieldOfView = 45;

  auto truckPixel = [&](const char* shot) {
    for (int i = 0; i < 3; ++i) scene.frame(1.0f / 60);
    const support::Shot frame = support::grab(*renderer, std::string("course_water_") + shot);
    eng::Vec2 p;
    EXPECT_TRUE(eng::Camera::main(scene)->worldToScreen(at + eng::Vec3{0, -0.4f, -0.9f}, frame.w,
                                                        frame.h, &p));
    return frame.at(p);
  };
  const Px seen = truckPixel("clear");
  EXPECT_GT(seen.r, seen.b + 60) << "the truck's red: " << seen.r << "," << seen.g << "," << seen.b;

  // The same frame with the water left as it is: the sea's blue covers it.
  eng::GameObject* clearing = scene.find("SeeThroughWater");
  ASSERT_NE(clearing, nullptr);
  clearing->setActive(false);
  const Px hidden = truckPixel("covered");
  EXPECT_LT(hidden.r, hidden.b) << hidden.r << "," << hidden.g << "," << hidden.b;
}

}  // namespace
