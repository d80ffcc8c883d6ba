// The follow camera's placement: the whole load stays in the picture on every
// course, enough road shows ahead at top speed on a landscape and a portrait
// screen, and the picture never reaches past the world's edge, also while the
// camera glides back to the start after a restart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <string>

#include "flow/GameController.h"
#include "platform/render/render_components.h"
#include "platform/vehicle/vehicle_controller.h"
#include "scene/levels/course_builder.h"
#include "scene/levels/level_file.h"
#include "support/real_game.h"
#include "support/source_assets.h"
#include "voice/Tutorial.h"

namespace {

struct Screen {
  const char* name;
  int w, h;
  float aspect() const { return static_cast<float>(w) / static_cast<float>(h); }
};
constexpr Screen kScreens[] = {
    {"landscape 1280x720", 1280, 720}, {"portrait 720x1280", 720, 1280}, {"4:3 800x600", 800, 600}};

// How far inside the picture's edge a point sits: 1 at the centre, 0 on the
// edge, negative outside.
float inset(const eng::Camera& cam, eng::Vec3 world, float aspect) {
  const eng::GameObject& o = cam.gameObject();
  const eng::Vec3 v = o.rotation().inverse() * (world - o.position());
  if (v.z <= cam.nearClip) return -1;
  const float ty = std::tan(eng::deg2rad(cam.verticalFov(aspect)) / 2);
  const float tx = ty * aspect;
  const float fx = std::fabs(v.x / v.z) / tx, fy = std::fabs(v.y / v.z) / ty;
  return 1 - std::max(fx, fy);
}

// Where the ray through a picture point (-1..1 each way) meets the plane of
// the road's near edge, the earth face the camera looks at.
eng::Vec3 onRoadPlane(const eng::Camera& cam, float nx, float ny, float aspect) {
  const eng::GameObject& o = cam.gameObject();
  const float ty = std::tan(eng::deg2rad(cam.verticalFov(aspect)) / 2);
  const eng::Vec3 dir = o.rotation() * eng::Vec3{nx * ty * aspect, ny * ty, 1};
  const float planeZ = levels::kCourseOrigin.z + levels::kRoadNear;
  const float t = (planeZ - o.position().z) / dir.z;
  return o.position() + dir * t;
}

levels::Level courseFile(int level) {
  const std::filesystem::path dir = std::filesystem::path(support::useSourceAssets()) / "levels";
  auto r = levels::loadLevelFile(dir / levels::levelFileName(level));
  EXPECT_TRUE(r.level.has_value()) << level;
  return r.level.value_or(levels::Level{});
}

// The four corners of the picture land on drawn ground or in the sky: within
// the ground's ends and above the bottom of its earth face.
void expectInsideTheWorld(const eng::Camera& cam, const levels::Level& lv, float aspect,
                          const std::string& when) {
  const float left = levels::kCourseOrigin.x + lv.ground.front().x - levels::kRunOut;
  const float right = levels::kCourseOrigin.x + lv.ground.back().x + levels::kRunOut;
  float lowest = lv.ground.front().y;
  for (auto& p : lv.ground) lowest = std::min(lowest, p.y);
  const float floor = levels::kCourseOrigin.y + lowest - levels::kEarthDepth;
  for (float nx : {-1.0f, 1.0f})
    for (float ny : {-1.0f, 1.0f}) {
      const eng::Vec3 p = onRoadPlane(cam, nx, ny, aspect);
      EXPECT_GT(p.x, left) << when;
      EXPECT_LT(p.x, right) << when;
      EXPECT_GT(p.y, floor) << when;
    }
}

TEST(CameraViewE2E, TheLoadStaysInViewOnEveryCourse) {
  for (int level = 2; level <= 30; ++level) {
    SCOPED_TRACE(level);
    support::RealGame g(
        {.openedLevels = 30, .offline = true, .level = level, .autopilot = "careful"});
    ASSERT_TRUE(g.ok()) << g.error;
    eng::Scene& scene = *g.scene;
    GameController* gc = &g.gc();
    float worst[std::size(kScreens)];
    std::fill(std::begin(worst), std::end(worst), 1.0f);
    int checked = 0;
    // 25 s of driving, or up to the finish.
    for (int f = 0; f < 60 * 25 && scene.timeScale() > 0; ++f) {
      scene.frame(1.0f / 60);
      // The camera glides onto the new truck during the first second.
      if (f < 60 || f % 5 != 0 || !gc->Player) continue;
      const eng::Camera* cam = eng::Camera::main(scene);
      ASSERT_NE(cam, nullptr);
      for (eng::GameObject* box : scene.findAllWithTag("Box")) {
        for (size_t s = 0; s < std::size(kScreens); ++s)
          worst[s] = std::min(worst[s], inset(*cam, box->position(), kScreens[s].aspect()));
        ++checked;
      }
    }
    EXPECT_GT(checked, 0);
    for (size_t s = 0; s < std::size(kScreens); ++s)
      EXPECT_GT(worst[s], 0.1f) << kScreens[s].name
                                << ": a box in play came within 10% of the picture's edge";
  }
}

// Full gas down a long course: at top speed the road 2.5 s ahead of the
// bumper is in the picture on every screen shape; then a restart from the
// finish, and the glide back to the start never shows the world's edge.
TEST(CameraViewE2E, TheRoadAheadAtTopSpeedIsInViewAndTheWorldNeverEnds) {
  const int level = 2;
  const levels::Level lv = courseFile(level);
  support::RealGame g(
      {.openedLevels = 30, .offline = true, .level = level, .autopilot = "reckless"});
  ASSERT_TRUE(g.ok()) << g.error;
  eng::Scene& scene = *g.scene;
  GameController& gc = g.gc();
  int atTopSpeed = 0;
  float leastAhead[std::size(kScreens)];
  std::fill(std::begin(leastAhead), std::end(leastAhead), 1.0f);
  for (int f = 0; f < 60 * 60 && scene.timeScale() > 0; ++f) {
    scene.frame(1.0f / 60);
    const eng::Camera* cam = eng::Camera::main(scene);
    ASSERT_NE(cam, nullptr);
    if (f < 60) continue;
    for (const Screen& s : kScreens)
      expectInsideTheWorld(*cam, lv, s.aspect(), std::string(s.name) + " driving");
    eng::GameObject* truck = gc.Player.get();
    auto* car = truck ? truck->getComponentInChildren<eng::VehicleController>() : nullptr;
    if (!car || car->speed() < car->maxSpeed - 1.0f) continue;
    // The bumper is 2.3 m ahead of the truck's centre.
    const float front = truck->position().x - levels::kCourseOrigin.x + 2.3f;
    const float x = front + 2.5f * car->maxSpeed;
    if (x > lv.finish) continue;
    ++atTopSpeed;
    const eng::Vec3 road = levels::courseToWorld(lv, x);
    for (size_t s = 0; s < std::size(kScreens); ++s)
      leastAhead[s] = std::min(leastAhead[s], inset(*cam, road, kScreens[s].aspect()));
  }
  ASSERT_EQ(scene.timeScale(), 0.0f) << "the drive did not finish";
  EXPECT_GT(atTopSpeed, 60);
  for (size_t s = 0; s < std::size(kScreens); ++s)
    EXPECT_GT(leastAhead[s], 0.0f) << kScreens[s].name << ": the road 2.5 s ahead is out of view";

  // From the finish back to the start.
  ASSERT_TRUE(g.press("b_restart"));
  for (int f = 0; f < 120; ++f) {
    scene.frame(1.0f / 60);
    const eng::Camera* cam = eng::Camera::main(scene);
    for (const Screen& s : kScreens)
      expectInsideTheWorld(*cam, lv, s.aspect(),
                           std::string(s.name) + " gliding back, frame " + std::to_string(f));
  }
}

// The tutorial points at the road sign while the truck is held at the start:
// the sign is in the picture on every screen shape.
TEST(CameraViewE2E, TheTutorialsRoadSignIsInViewWhenItIsShown) {
  support::RealGame g({.openedLevels = 1, .offline = true, .level = 1});
  ASSERT_TRUE(g.ok()) << g.error;
  eng::Scene& scene = *g.scene;
  int shown = 0;
  for (int f = 0; f < 60 * 56; ++f) {
    scene.frame(1.0f / 60);
    auto tutorials = scene.findComponents<Tutorial>();
    eng::GameObject* sign = tutorials.empty() ? nullptr : tutorials[0]->roadSign.get();
    if (!sign || !sign->activeInHierarchy()) continue;
    ++shown;
    const eng::Camera* cam = eng::Camera::main(scene);
    // The post's foot and the board on top.
    for (float up : {0.0f, 2.0f})
      for (const Screen& s : kScreens)
        EXPECT_GT(inset(*cam, sign->position() + eng::Vec3{0, up, 0}, s.aspect()), 0.05f)
            << s.name << " frame " << f;
  }
  EXPECT_GT(shown, 60);
}

}  // namespace
