// Long play in one process: the careful bot drives the levels one after the
// other, back to the map after each, loop after loop. Nothing may pile up:
// the object count back on the map is the same after every loop. Under the
// asan preset the same run shows no sanitizer report and no leak.
//
// The ctest run plays a few levels; the full soak is
//   CARGORUN_SOAK_LEVELS=all CARGORUN_SOAK_LOOPS=3 e2e_tests --gtest_filter='Soak*'
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "flow/GameController.h"
#include "platform/ui/ui_system.h"
#include "scene/levels/autopilot.h"
#include "support/real_game.h"

namespace {

long residentKiB() {
  std::ifstream in("/proc/self/statm");
  long pages = 0, resident = 0;
  in >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

std::vector<int> levelsFromEnv() {
  const char* v = std::getenv("CARGORUN_SOAK_LEVELS");
  std::vector<int> out;
  if (v && std::string(v) == "all") {
    for (int n = 1; n <= kLevelCount; ++n) out.push_back(n);
    return out;
  }
  // Two seasons, the second with a video at its start.
  return {2, 11};
}

int loopsFromEnv() {
  const char* v = std::getenv("CARGORUN_SOAK_LOOPS");
  return v && *v ? std::atoi(v) : 3;
}

}  // namespace

TEST(Soak, CarefulBotPlaysTheLevelsLoopAfterLoopWithNothingPilingUp) {
  support::QuietLog quiet;
  support::RealGame game(
      {.openedLevels = kLevelCount, .lang = "en", .ads = "instant", .autopilot = "careful"});
  ASSERT_TRUE(game.ok()) << game.error;
  eng::Scene* scene = game.scene.get();
  auto frame = [&] { game.frames(1); };
  for (int i = 0; i < 3; ++i) frame();

  auto bots = scene->findComponents<levels::Autopilot>();
  ASSERT_EQ(bots.size(), 1u);
  bool ended = false;
  bots[0]->onFinished = [&ended] { ended = true; };
  eng::UiSystem* ui = game.ui;
  GameController* gc = &game.gc();

  const std::vector<int> levels = levelsFromEnv();
  const int loops = loopsFromEnv();
  std::vector<size_t> objects;
  std::vector<long> rss;
  int won = 0, lost = 0, stuck = 0;
  for (int loop = 0; loop < loops; ++loop) {
    for (int level : levels) {
      SCOPED_TRACE("loop " + std::to_string(loop + 1) + " level " + std::to_string(level));
      ASSERT_TRUE(ui->pressByName(std::to_string(level)));
      ended = false;
      // A video ad at the start of later levels: the bot closes it itself.
      for (int f = 0; f < 60 * 400 && !ended; ++f) frame();
      if (!ended) {
        // The bot got stuck on the course: leave the level as a player would.
        std::cout << "soak: level " << level << " did not end, left it from the pause panel\n";
        ++stuck;
        ASSERT_TRUE(ui->pressByName("b_pause"));
        frame();
      } else {
        (gc->boxCurrent == gc->boxCurrForWin ? won : lost) += 1;
      }
      ASSERT_TRUE(ui->pressByName("b_map"));
      frame();
      frame();
    }
    objects.push_back(scene->objectCount());
    rss.push_back(residentKiB());
    std::cout << "soak loop " << loop + 1 << ": " << levels.size() << " levels, " << objects.back()
              << " objects on the map, resident " << rss.back() / 1024 << " MiB\n";
  }
  std::cout << "soak: " << won << " won, " << lost << " lost, " << stuck << " left unfinished\n";
  for (size_t i = 1; i < objects.size(); ++i) EXPECT_EQ(objects[i], objects[0]) << "loop " << i + 1;
  // The careful bot keeps its load on the levels played here.
  EXPECT_GT(won, lost);
}
