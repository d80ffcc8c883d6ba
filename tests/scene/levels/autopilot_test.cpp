#include "scene/levels/autopilot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "scene/levels/course_builder.h"
#include "support/source_assets.h"

using namespace levels;

namespace {

// Flat grass on a 1 m grid with one raised point at x = bump: a kink the
// careful driver slows for while any of the three bends it makes lies in the
// stretch it reads.
Level bumpAt(float bump) {
  Level lv;
  lv.surface = Surface::Grass;
  for (int x = -40; x <= 80; ++x)
    lv.ground.push_back({static_cast<float>(x), static_cast<float>(x) == bump ? 0.2f : 0.0f});
  lv.finish = 60;
  return lv;
}

}  // namespace

TEST(Autopilot, CarefulSpeedReadsTheGroundFromJustBehindToTheLookAhead) {
  constexpr float kOpen = 9.0f;  // the careful top speed on flat grass
  struct Case {
    float bump, x, speed;
    bool slows;
  } cases[] = {
      // At a crawl the stretch is 12 m: a bend whose first point is 12 m on counts.
      {5, 0, 0, true},
      {14, 0, 0, true},
      {15, 0, 0, false},
      // Behind: a bend whose last point is still within 2 m counts.
      {-4, 0, 0, true},
      {-5, 0, 0, false},
      // Faster reads further: three seconds of road.
      {20, 0, 6, true},
      {21, 0, 6, false},
      // Far along the course the same window moves with the truck.
      {52, 40, 0, true},
      {55, 40, 0, false},
      {36, 40, 0, true},
      {35, 40, 0, false},
  };
  for (const Case& c : cases) {
    const float v = Autopilot::carefulSpeed(bumpAt(c.bump), c.x, c.speed);
    if (c.slows)
      EXPECT_LT(v, kOpen) << "bump " << c.bump << " from x " << c.x << " at " << c.speed;
    else
      EXPECT_EQ(v, kOpen) << "bump " << c.bump << " from x " << c.x << " at " << c.speed;
  }
}

TEST(Autopilot, CarefulSpeedOnACourseShorterThanItsLookAhead) {
  // Three points, all inside the window from either end: the one bend is read.
  Level lv;
  lv.surface = Surface::Grass;
  lv.ground = {{0, 0}, {1, 0.2f}, {2, 0}};
  EXPECT_LT(Autopilot::carefulSpeed(lv, 1, 0), 9.0f);
  EXPECT_LT(Autopilot::carefulSpeed(lv, -5, 0), 9.0f);
  EXPECT_EQ(Autopilot::carefulSpeed(lv, 10, 0), 9.0f);
}

TEST(Autopilot, CarefulSpeedCrawlsOnlyForALogOrPlankOnTheRoadCloseAhead) {
  struct Case {
    const char* kind;
    float x, z;
    bool crawls;
  } cases[] = {
      {"log", 5, 0, true},   {"plank", 8, 1, true}, {"log", -2, 0, true},  {"log", 10, 0, false},
      {"log", -4, 0, false}, {"log", 5, 4, false},  {"rock", 5, 0, false}, {"crate", 5, 0, false},
  };
  for (const Case& c : cases) {
    Level lv = bumpAt(1000);  // flat
    Prop p;
    p.kind = c.kind;
    p.x = c.x;
    p.z = c.z;
    lv.props.push_back(p);
    const float v = Autopilot::carefulSpeed(lv, 0, 0);
    if (c.crawls)
      EXPECT_EQ(v, 3.5f) << c.kind << " at " << c.x << ", " << c.z;
    else
      EXPECT_EQ(v, 9.0f) << c.kind << " at " << c.x << ", " << c.z;
  }
}

namespace {

// The careful target as a plain walk over the course: every point triple and
// every prop tested each time, nothing kept between calls.
float plainCarefulSpeed(const Level& lv, float x, float speed) {
  const float ahead = std::max(12.0f, speed * 3.0f), near = std::min(ahead, 9.0f);
  float curvature = 0, downhill = 0;
  bool obstacle = false;
  const auto& line = lv.ground;
  for (size_t i = 0; i + 2 < line.size(); ++i) {
    const eng::Vec2 p = line[i], q = line[i + 1], r = line[i + 2];
    if (p.x > x + ahead || r.x < x - 2) continue;
    float s1 = (q.y - p.y) / (q.x - p.x), s2 = (r.y - q.y) / (r.x - q.x);
    curvature = std::max(curvature, std::fabs(s2 - s1) / (0.5f * (r.x - p.x)));
    downhill = std::max(downhill, std::max(-s1, -s2));
  }
  for (auto& g : lv.gaps)
    if (g.y > x - 2 && g.x < x + near) obstacle = true;
  for (auto& p : lv.props)
    if (p.x > x - 3 && p.x < x + near && std::fabs(p.z) < kRoadFar &&
        (p.kind == "log" || p.kind == "plank"))
      obstacle = true;
  const float grip = surfaceFriction(lv.surface) / surfaceFriction(Surface::Grass);
  float v = curvature > 0 ? std::sqrt(2.5f / curvature) : 9.0f;
  v = std::min(v, 9.0f - 12.0f * downhill);
  if (obstacle) v = std::min(v, 3.5f);
  v *= 0.65f + 0.35f * std::min(1.0f, grip);
  return std::clamp(v, 2.0f, 9.0f);
}

}  // namespace

TEST(Autopilot, WhatItKeepsOfACourseReadsAsAPlainWalkOfItEverywhere) {
  // Every shipped course, and a short one, driven over in steps that fall
  // on and between points, at a crawl and at speed: the bot's speed must be
  // bit for bit what a walk over the whole course gives, or its drives change.
  const std::filesystem::path dir = std::filesystem::path(support::useSourceAssets()) / "levels";
  std::vector<Level> courses;
  for (int n = 1; n <= kLevelFileCount; ++n) {
    LoadResult r = loadLevelFile(dir / levelFileName(n));
    ASSERT_TRUE(r.level) << levelFileName(n);
    courses.push_back(std::move(*r.level));
  }
  Level shortOne;
  shortOne.ground = {{0, 0}, {1, 0.2f}, {2, 0}};
  courses.push_back(shortOne);
  for (const Level& lv : courses) {
    const CourseAhead ahead(lv);
    const float end = lv.ground.empty() ? 10 : lv.ground.back().x + 10;
    std::vector<float> xs;
    for (float x = -12; x < end; x += 0.37f) xs.push_back(x);
    // Forwards, backwards (a truck rolling back) and in long jumps (a restart).
    std::vector<float> drive = xs;
    drive.insert(drive.end(), xs.rbegin(), xs.rend());
    for (size_t i = 0; i < xs.size(); i += 7) drive.push_back(xs[(i * 131) % xs.size()]);
    for (float x : drive)
      for (float speed : {0.0f, 2.5f, 4.1f, 6.0f, 9.0f}) {
        const float want = plainCarefulSpeed(lv, x, speed);
        ASSERT_EQ(ahead.carefulSpeed(x, speed), want) << lv.name << " x " << x << " at " << speed;
      }
  }
}
