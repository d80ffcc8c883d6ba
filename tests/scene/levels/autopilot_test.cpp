#include "scene/levels/autopilot.h"

#include <gtest/gtest.h>

#include <cmath>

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
