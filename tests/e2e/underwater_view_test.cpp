// The one course that lets the eye go under its sea does take it under, and
// the truck stays in sight through the underwater fog.
#include <gtest/gtest.h>

#include <cmath>

#include "flow/GameController.h"
#include "platform/render/render_components.h"
#include "support/real_game.h"
#include "water/SubmergedEffect.h"

TEST(UnderwaterViewE2E, TheColdSeaCoversTheEyeAndTheTruckStaysInSight) {
  support::RealGame g({.openedLevels = 30, .offline = true, .level = 20, .autopilot = "careful"});
  ASSERT_TRUE(g.ok()) << g.error;
  eng::Scene& scene = *g.scene;
  GameController& gc = g.gc();
  int underFrames = 0;
  float leastSeen = 1;
  // Up to the finish (the course takes the careful driver under two minutes).
  for (int f = 0; f < 60 * 180 && scene.timeScale() > 0; ++f) {
    scene.frame(1.0f / 60);
    eng::GameObject* eye = scene.find("CourseEye");
    eng::GameObject* truck = gc.Player.get();
    if (!eye || !truck) continue;
    auto* effect = eye->getComponent<SubmergedEffect>();
    ASSERT_NE(effect, nullptr);
    if (!effect->started() || effect->checkedIfAboveWater) continue;
    ++underFrames;
    const eng::RenderSettings& rs = eng::RenderSettings::of(scene);
    ASSERT_TRUE(rs.fog);
    // The lit shaders' fog: exp(-(distance * density)^2) of the object's own colour.
    float d = eng::distance(eye->position(), truck->position()) * rs.fogDensity;
    leastSeen = std::min(leastSeen, std::exp(-d * d));
  }
  EXPECT_GT(underFrames, 30) << "the eye never went under the sea";
  EXPECT_GT(leastSeen, 0.5f) << "the fog hides the truck under water";
}

TEST(UnderwaterViewE2E, BesideNoSeaTheEyeStaysDry) {
  // Parked at the start, where the course's sea has not begun: its crests
  // would reach the eye's height there, but no water is drawn to go under.
  support::RealGame g({.openedLevels = 30, .offline = true, .level = 20});
  ASSERT_TRUE(g.ok()) << g.error;
  eng::Scene& scene = *g.scene;
  int underFrames = 0, looked = 0;
  for (int f = 0; f < 60 * 120; ++f) {
    scene.frame(1.0f / 60);
    eng::GameObject* eye = scene.find("CourseEye");
    if (!eye) continue;
    auto* effect = eye->getComponent<SubmergedEffect>();
    ASSERT_NE(effect, nullptr);
    ++looked;
    if (effect->started() && !effect->checkedIfAboveWater) ++underFrames;
  }
  EXPECT_GT(looked, 60 * 100);
  EXPECT_EQ(underFrames, 0);
}
