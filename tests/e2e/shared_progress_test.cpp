// Two games on one data dir: a window left paused on level 5 while a second
// game, headless, wins 5 and 6. When the first then wins its level, the
// stored progress stays at the second game's 7: it only ever grows.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/device/prefs.h"
#include "support/files.h"
#include "support/real_game.h"

extern char** environ;
namespace fs = std::filesystem;

#ifdef CARGORUN_BIN
namespace {

pid_t spawnGame(const support::TempDir& d, const std::string& tag, std::vector<std::string> args) {
  args.insert(args.begin(), {CARGORUN_BIN, "--headless", "--offline", "--summary", "--data-dir",
                             (d / "data").string(), "--events", (d / (tag + ".jsonl")).string()});
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string out = (d / (tag + ".out")).string();
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

int waitFor(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int storedLevels(const support::TempDir& d) {
  return eng::PrefStore(d / "data" / "prefs.json").getInt("openedLevels");
}

}  // namespace

TEST(SharedProgress, TwoGamesWinningOnOneDataDirNeverLowerTheStoredProgress) {
  const support::TempDir d("shared-progress");
  fs::create_directory(d / "data");
  ASSERT_TRUE(support::storeOpenedLevels(d / "data", 5));
  // The first game reads the store at start, then sits in the pause panel; the
  // marker press tells the test it got there.
  support::writeText(d / "pause.jsonl",
                     "{\"frame\": 30, \"press\": \"b_pause\"}\n"
                     "{\"frame\": 31, \"press\": \"paused_marker\"}\n"
                     "{\"frame\": 400000, \"press\": \"b_close\"}\n");
  const pid_t first =
      spawnGame(d, "first",
                {"--level", "5", "--autopilot", "careful", "--script", (d / "pause.jsonl").string(),
                 "--log", (d / "first.log").string()});
  ASSERT_GT(first, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (support::readText(d / "first.log").find("paused_marker") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Held still while the other game plays, so the order is certain.
  ::kill(first, SIGSTOP);
  ASSERT_NE(support::readText(d / "first.log").find("paused_marker"), std::string::npos);

  for (int level : {5, 6}) {
    SCOPED_TRACE(level);
    const pid_t second =
        spawnGame(d, "second", {"--level", std::to_string(level), "--autopilot", "careful"});
    ASSERT_EQ(waitFor(second), 0);
    EXPECT_EQ(support::lastJsonLine(support::readText(d / "second.out")).at("title"), "Победа!");
    EXPECT_EQ(storedLevels(d), level + 1);
  }

  ::kill(first, SIGCONT);
  ASSERT_EQ(waitFor(first), 0);
  const auto j = support::lastJsonLine(support::readText(d / "first.out"));
  EXPECT_EQ(j.at("title"), "Победа!");
  EXPECT_EQ(j.at("lvl"), 5);
  EXPECT_EQ(storedLevels(d), 7);
}
#endif
