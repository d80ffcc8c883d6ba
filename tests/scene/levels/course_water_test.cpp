// What a course's water in front of the road tells its shader, without a
// window: where the live truck is, for the water to clear around it.
#include <gtest/gtest.h>

#include "platform/core/scene.h"
#include "platform/render/render_components.h"
#include "platform/vehicle/vehicle_controller.h"
#include "scene/levels/course_builder.h"
#include "sea_course.h"
#include "support/source_assets.h"

namespace {

TEST(CourseWater, ClearsAroundTheLiveTruckAsTrucksComeGoAndSleep) {
  support::useSourceAssets();
  eng::Scene scene;
  const levels::Level lv = support::seaInFrontOfTheRoad();
  levels::buildCourse(scene, lv, scene.createObject("Level"));
  // The water's material is the one told whether to clear.
  scene.frame(1.0f / 60);
  eng::Material* water = nullptr;
  for (auto* mr : scene.findComponents<eng::MeshRenderer>())
    if (mr->material && mr->material->getFloat("_ClearOn", -1) != -1) water = mr->material.get();
  ASSERT_NE(water, nullptr);

  auto truck = [&](float x) -> eng::GameObject& {
    eng::GameObject& t = scene.createObject("Truck");
    t.setPosition(levels::kCourseOrigin + eng::Vec3{x, 1, 0});
    t.addComponent<eng::VehicleController>();
    return t;
  };
  // After a frame: -1 when the water is told to stay as it is, else where it
  // clears (course x).
  auto clearsAt = [&] {
    scene.frame(1.0f / 60);
    if (water->getFloat("_ClearOn", -1) != 1) return -1.0f;
    return water->getFloat("_ClearX") - levels::kCourseOrigin.x;
  };

  EXPECT_EQ(clearsAt(), -1) << "no truck yet";
  eng::GameObject& a = truck(10);
  EXPECT_EQ(clearsAt(), 10);
  a.setPosition(levels::kCourseOrigin + eng::Vec3{20, 1, 0});
  EXPECT_EQ(clearsAt(), 20) << "it follows the truck it found";
  a.setActive(false);
  EXPECT_EQ(clearsAt(), -1) << "an inactive truck is not there";
  a.setActive(true);
  EXPECT_EQ(clearsAt(), 20);
  scene.destroy(a);
  EXPECT_EQ(clearsAt(), -1) << "a truck going away is not there";
  eng::GameObject& c = truck(50);
  eng::GameObject& d = truck(60);
  EXPECT_EQ(clearsAt(), 60) << "the last live truck of several";
  scene.destroy(d);
  EXPECT_EQ(clearsAt(), 50) << "the one left when the last goes";
  c.setPosition(levels::kCourseOrigin + eng::Vec3{55, 1, 0});
  EXPECT_EQ(clearsAt(), 55);
}

}  // namespace
