// The limits a course file is held to, and proof that the game runs within
// them: a course at every limit at once starts with everything in the physics
// world and a truck that drives. (bench_level has the figures of a start.)
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "platform/core/log.h"
#include "scene/levels/level_file.h"
#include "support/real_game.h"

using nlohmann::json;

TEST(LevelLimits, ACourseAtEveryLimitIsTakenAndOneOverAnyIsRefusedNamingTheFieldAndTheLimit) {
  const json atLimits = json::parse(support::levelAtLimits());
  auto ok = levels::parseLevel(atLimits.dump(), "limits.json");
  ASSERT_TRUE(ok.errors.empty()) << ok.errors.front().message();
  EXPECT_EQ(ok.level->ground.size(), levels::kMaxGroundPoints);
  EXPECT_EQ(ok.level->gaps.size(), levels::kMaxGaps);
  EXPECT_EQ(ok.level->props.size(), levels::kMaxProps);
  EXPECT_EQ(ok.level->water.size(), levels::kMaxWaterBodies);
  EXPECT_EQ(ok.level->water[0].floating.size(), levels::kMaxFloatingProps);
  EXPECT_EQ(ok.level->scenery.size(), levels::kMaxScenery);

  const struct {
    const char* list;  // JSON pointer of the list that gets one more entry
    const char* expected;
  } cases[] = {
      {"/ground", "limits.json: /ground: 20001 points, more than the limit of 20000"},
      {"/gaps", "limits.json: /gaps: 65 gaps, more than the limit of 64"},
      {"/props", "limits.json: /props: 501 props, more than the limit of 500"},
      {"/water", "limits.json: /water: 5 water bodies, more than the limit of 4"},
      {"/water/0/floating",
       "limits.json: /water/0/floating: 17 floating props, more than the limit of 16"},
      {"/scenery", "limits.json: /scenery: 65 scenery items, more than the limit of 64"},
  };
  for (const auto& c : cases) {
    json over = atLimits;
    json& list = over[json::json_pointer(c.list)];
    list.push_back(list.back());
    auto r = levels::parseLevel(over.dump(), "limits.json");
    ASSERT_FALSE(r.errors.empty()) << c.list;
    EXPECT_EQ(r.errors.front().message(), c.expected);
    // Nothing of the long list is read: its one error is the limit.
    EXPECT_EQ(r.errors.size(), 1u) << r.errors.back().message();
  }
  json far = atLimits;
  far["finish"] = levels::kMaxCourseLength + 1;
  auto r = levels::parseLevel(far.dump(), "limits.json");
  ASSERT_FALSE(r.errors.empty());
  EXPECT_EQ(r.errors.front().message(), "limits.json: /finish: out of range (20 to 5000)");
}

TEST(LevelLimits, ACourseAtEveryLimitStartsWithAllOfItInTheWorldAndTheTruckDrives) {
  support::QuietLog quiet;
  eng::devlog::Capture log;
  const support::TempDir dir("limits");
  support::writeLevelsWith(dir / "levels", support::levelAtLimits());
  support::RealGame game({.openedLevels = 30,
                          .offline = true,
                          .level = 2,
                          .autopilot = "careful",
                          .levelsDir = dir / "levels"});
  ASSERT_TRUE(game.ok()) << game.error;
  game.frames(3);
  eng::GameObject* truck = game.gc().Player.get();
  ASSERT_NE(truck, nullptr) << "level 2 did not start";
  const float startX = truck->position().x;

  // Every collider and body found room in the world (the truck too: it drives).
  EXPECT_FALSE(log.contains("Physics: more than"));

  game.frames(300);
  EXPECT_GT(truck->position().x - startX, 5.0f) << "the truck did not get going";
}
