// The driving bots prove the courses: the careful driver wins every level
// with its whole load, and full throttle loses boxes on most levels from 3 on
// (so the courses ask something of the player).
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "flow/GameController.h"
#include "platform/ui/ui.h"
#include "support/real_game.h"

namespace {

struct Drive {
  bool finished = false;
  float boxes = 0, target = 0;
  double seconds = 0;
  std::string title;
};

Drive drive(int level, const char* mode) {
  support::RealGame g({.openedLevels = 30, .offline = true, .level = level, .autopilot = mode});
  EXPECT_TRUE(g.ok()) << g.error;
  // Four minutes of game time is twice what the slowest careful drive takes.
  for (int f = 0; f < 60 * 240 && !g.scene->quitRequested(); ++f) g.frames(1);
  GameController& gc = g.gc();
  Drive d;
  d.finished = g.scene->quitRequested();
  d.boxes = gc.boxCurrent;
  d.target = gc.boxCurrForWin;
  d.title = gc.labelWinLoose ? gc.labelWinLoose->text : "";
  d.seconds = gc.h * 3600.0 + gc.m * 60.0 + gc.s;
  return d;
}

class CarefulBot : public ::testing::TestWithParam<int> {};

TEST_P(CarefulBot, WinsWithEveryBox) {
  const int level = GetParam();
  Drive d = drive(level, "careful");
  std::printf("careful level %2d: %s %.0f/%.0f in %.1f s\n", level, d.title.c_str(), d.boxes,
              d.target, d.seconds);
  ASSERT_TRUE(d.finished) << "never reached the finish";
  EXPECT_EQ(d.title, "Победа!");
  EXPECT_EQ(d.boxes, d.target);
  EXPECT_GT(d.target, 0);
}

INSTANTIATE_TEST_SUITE_P(AllLevels, CarefulBot, ::testing::Range(1, 31));

TEST(RecklessBot, LosesBoxesOnMostLevelsFromThreeOn) {
  int losses = 0, played = 0;
  // The first two roads are gentle ones; it drives them too, to the finish.
  for (int level = 1; level <= 30; ++level) {
    Drive d = drive(level, "reckless");
    std::printf("reckless level %2d: %s %.0f/%.0f in %.1f s\n", level, d.title.c_str(), d.boxes,
                d.target, d.seconds);
    EXPECT_TRUE(d.finished) << "level " << level;
    if (level < 3) continue;
    ++played;
    losses += d.boxes < d.target ? 1 : 0;
  }
  // "Most": at least two levels in three.
  EXPECT_GE(losses * 3, played * 2) << losses << " losses in " << played << " levels";
}

}  // namespace

// A rewarded video at the level start covers the pedals: the bot closes it
// once, as a player taps the close button, and then drives to the finish.
TEST(CarefulBotBinary, ClosesTheVideoAdAndFinishes) {
  const support::TempDir data("bot-video");
  support::storeOpenedLevels(data.path(), 8);
  int status = -1;
  const std::string out = support::runCommand(
      std::string(CARGORUN_BIN) + " --headless --ads instant --autopilot careful --level 7" +
          " --data-dir " + data.str() + " --frames 30000 --summary 2>/dev/null",
      &status);
  ASSERT_EQ(status, 0);
  // The summary is the last line.
  auto s = support::lastJsonLine(out);
  EXPECT_EQ(s["ads"]["videosShown"], 1);
  EXPECT_EQ(s["title"], "Победа!");
  EXPECT_EQ(s["counter"], "28/28");
  EXPECT_LT(s["frames"].get<int>(), 30000);
}
