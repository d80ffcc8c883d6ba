// What the app sets around the game scene: the --level press and what the
// careful bot's finished drives do to the run.
#include "app/demo_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app.h"
#include "app/level_picker.h"
#include "flow/GameController.h"
#include "platform/core/log.h"
#include "platform/ui/ui.h"
#include "support/real_game.h"

namespace {

// The game with the careful bot, `opened` levels open; no --level picker
// and nothing for the bot's finished drive: the tests add them.
struct BotRun {
  explicit BotRun(int opened)
      : game({.openedLevels = opened, .offline = true, .autopilot = "careful"}) {
    EXPECT_TRUE(game.ok()) << game.error;
  }
  GameController& gc() { return game.gc(); }
  // Frames until the run is asked to end, at most `limit`.
  int framesUntilQuit(int limit) {
    int f = 0;
    for (; f < limit && !scene.quitRequested(); ++f) scene.frame(app::HeadlessBackend::kStep);
    return f;
  }
  support::RealGame game;
  eng::Scene& scene = *game.scene;
};

}  // namespace

TEST(DemoRunner, PrintsEachDriveAndPlaysOnThroughTheLevelsOpenAtItsStart) {
  eng::devlog::Capture quiet;
  BotRun run(3);
  app::addDemoRunner(run.scene);
  app::addLevelPicker(run.scene, 1);
  testing::internal::CaptureStdout();
  run.framesUntilQuit(60 * 900);
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(run.scene.quitRequested());
  // One line a drive. The win of level 3 opened level 4, which the demo
  // leaves alone.
  const char* starts[] = {
      "level 1: won 28/28 boxes, 3 stars, 0 : ", "level 2: won 28/28 boxes, 3 stars, 0 : ",
      "level 3: won 12/12 boxes, 3 stars, 0 : "};
  size_t at = 0;
  for (const char* line : starts) {
    EXPECT_EQ(out.compare(at, std::string(line).size(), line), 0) << out;
    at = out.find('\n', at);
    if (at == std::string::npos) break;
    ++at;
  }
  EXPECT_EQ(at, out.size()) << out;
  EXPECT_EQ(run.gc().lvl, 3);
  EXPECT_EQ(run.gc().openedLevels, 4);
}

TEST(DemoRunner, AFinishedDriveEndsAHeadlessRunButLeavesAWindowsResultPanelUp) {
  eng::devlog::Capture quiet;
  for (bool window : {false, true}) {
    SCOPED_TRACE(window ? "window" : "headless");
    BotRun run(2);
    if (window) app::keepResultPanelUp(run.scene);
    app::addLevelPicker(run.scene, 2);
    testing::internal::CaptureStdout();
    run.framesUntilQuit(60 * 120);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "only the demo prints";
    EXPECT_EQ(run.gc().labelWinLoose->text, "Победа!");
    EXPECT_EQ(run.scene.quitRequested(), !window);
    EXPECT_TRUE(run.gc().panel_WinLoose->activeSelf());
  }
}

TEST(LevelPicker, PressesTheMapEntryOnceTheMapIsReadyAndGoes) {
  struct Case {
    int opened, level;
    bool starts;
  };
  // A level that is not open yet does not start: the press is a player's.
  const Case cases[] = {{3, 3, true}, {1, 3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    eng::devlog::Capture log;
    BotRun run(c.opened);
    std::vector<std::string> failed;
    app::addLevelPicker(run.scene, c.level,
                        [&](const std::string& reason) { failed.push_back(reason); });
    run.framesUntilQuit(5);
    EXPECT_EQ(run.scene.find("LevelPicker"), nullptr);
    EXPECT_EQ(run.gc().lvl, c.starts ? c.level : 0);
    EXPECT_EQ(log.contains("--level 3: level 3 is not opened yet"), !c.starts);
    EXPECT_EQ(failed, c.starts ? std::vector<std::string>{}
                               : std::vector<std::string>{
                                     "level 3 is not opened yet: its map entry does not respond"});
  }
}
