// The follow camera's placement keeps the whole load in view: the careful
// driver runs every course and each box still in play stays inside the main
// camera's picture (16:9, the window's default shape) with a margin.
#include <gtest/gtest.h>

#include <cmath>

#include "flow/GameController.h"
#include "platform/render/render_components.h"
#include "support/real_game.h"

namespace {

// How far inside the picture's edge the farthest box sits: 1 at the centre,
// 0 on the edge, negative outside.
float inset(const eng::Camera& cam, eng::Vec3 world, float aspect) {
  const eng::GameObject& o = cam.gameObject();
  const eng::Vec3 v = o.rotation().inverse() * (world - o.position());
  if (v.z <= cam.nearClip) return -1;
  const float ty = std::tan(eng::deg2rad(cam.fieldOfView) / 2);
  const float tx = ty * aspect;
  const float fx = std::fabs(v.x / v.z) / tx, fy = std::fabs(v.y / v.z) / ty;
  return 1 - std::max(fx, fy);
}

TEST(CameraViewE2E, TheLoadStaysInViewOnEveryCourse) {
  for (int level = 2; level <= 30; ++level) {
    SCOPED_TRACE(level);
    support::RealGame g(
        {.openedLevels = 30, .offline = true, .level = level, .autopilot = "careful"});
    ASSERT_TRUE(g.ok()) << g.error;
    eng::Scene& scene = *g.scene;
    GameController* gc = &g.gc();
    float worst = 1;
    int checked = 0;
    // 25 s of driving, or up to the finish.
    for (int f = 0; f < 60 * 25 && scene.timeScale() > 0; ++f) {
      scene.frame(1.0f / 60);
      // The camera glides onto the new truck during the first second.
      if (f < 60 || f % 5 != 0 || !gc->Player) continue;
      const eng::Camera* cam = eng::Camera::main(scene);
      ASSERT_NE(cam, nullptr);
      for (eng::GameObject* box : scene.findAllWithTag("Box")) {
        worst = std::min(worst, inset(*cam, box->position(), 16.0f / 9));
        ++checked;
      }
    }
    EXPECT_GT(checked, 0);
    EXPECT_GT(worst, 0.1f) << "a box in play came within 10% of the picture's edge";
  }
}

}  // namespace
