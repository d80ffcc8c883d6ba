// Progress survives faults: the game killed with SIGKILL at random moments
// while it stores "openedLevels", and wins on a full disk. The stored value
// never goes back, the file always reads, and a confirmed save is never lost.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/app.h"
#include "flow/GameController.h"
#include "platform/core/log.h"
#include "platform/device/prefs.h"
#include "support/real_game.h"

namespace fs = std::filesystem;

namespace {

void store(const fs::path& file, int opened) {
  ASSERT_TRUE(support::storeOpenedLevels(file.parent_path(), opened));
}

// What a fresh start of the game reads, and whether that read was clean.
struct StoredRead {
  int opened = -1;
  bool clean = false;
  std::string problem;
};
StoredRead readStored(const fs::path& file) {
  eng::devlog::Capture log;
  eng::PrefStore p(file);
  StoredRead r;
  r.opened = p.getInt("openedLevels", 0);
  fs::path aside = file;
  aside += ".corrupt";
  r.clean = log.lines().empty() && !fs::exists(aside) && fs::exists(file);
  if (!log.lines().empty()) r.problem = log.lines()[0];
  return r;
}

// The real game on the app's engine, headless, data in `dir`.
struct Game {
  explicit Game(const fs::path& dir) : real({.dataDir = dir, .lang = "en"}) {
    EXPECT_TRUE(real.ok()) << real.error;
    frames(2);
  }
  void frames(int n) { real.frames(n); }
  // The game's own path to a stored win: the highest opened level is started
  // from its map entry and reaches the finish with its whole load.
  // After a win it goes on with "Next", as a player does.
  void winHighest() {
    if (gc->Player) {
      gc->NextLevel();
    } else {
      gc->need_lvl = gc->openedLevels;
      gc->StartLevel();
    }
    // The replaced vehicle goes at the end of the first frame.
    frames(2);
    gc->finish = true;
    frames(1);
  }
  // Re-reads the store from disk, as a new start of the game does.
  void reload(const fs::path& file) {
    real.scene->setService<eng::PrefStore>(std::make_shared<eng::PrefStore>(file));
    gc->LoadParameters();
  }
  support::RealGame real;
  GameController* gc = &real.gc();
};

int roundsFromEnv(int fallback) {
  const char* v = std::getenv("CARGORUN_CRASH_ROUNDS");
  return v && *v ? std::atoi(v) : fallback;
}

}  // namespace

// A child process plays the game and wins level after level, each win saving
// "openedLevels"; it tells the parent each value whose save came back done.
// It is killed at a random moment. Every time, the next start reads a sound
// file holding at least the last confirmed value and at most one more.
TEST(CrashProgress, KilledAtRandomWhileSavingNeverLosesProgress) {
  const support::TempDir d("crash-kill");
  const fs::path file = d.path() / "prefs.json";
  store(file, 1);
  eng::devlog::setStderr(false);
  Game game(d.path());
  std::mt19937 rng(20261222);
  const int rounds = roundsFromEnv(200);
  int killedMidRun = 0, confirmedSaves = 0;
  for (int round = 0; round < rounds; ++round) {
    // Each round starts from a lower level so there is saving left to do
    // (past level 1: the tutorial holds the load back at first).
    const int base = 2 + round % 20;
    store(file, base);
    int pipeFd[2];
    ASSERT_EQ(pipe(pipeFd), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(pipeFd[0]);
      game.reload(file);
      while (game.gc->openedLevels < kLevelCount) {
        game.winHighest();
        const int stored = eng::PrefStore(file).getInt("openedLevels");
        if (write(pipeFd[1], &stored, sizeof stored) != sizeof stored) _exit(3);
      }
      _exit(0);
    }
    close(pipeFd[1]);
    usleep(std::uniform_int_distribution<useconds_t>(0, 40000)(rng));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) ++killedMidRun;
    int confirmed = base, v = 0;
    while (read(pipeFd[0], &v, sizeof v) == sizeof v) confirmed = std::max(confirmed, v);
    close(pipeFd[0]);
    confirmedSaves += confirmed - base;

    const StoredRead r = readStored(file);
    ASSERT_TRUE(r.clean) << "round " << round << ": " << r.problem;
    ASSERT_GE(r.opened, confirmed) << "round " << round << ": went back";
    ASSERT_LE(r.opened, std::min(confirmed + 1, kLevelCount)) << "round " << round;
  }
  eng::devlog::setStderr(true);
  // The kills land inside the runs, not only after them.
  EXPECT_GT(killedMidRun, rounds / 2);
  RecordProperty("rounds", rounds);
  RecordProperty("killedMidRun", killedMidRun);
  RecordProperty("confirmedSaves", confirmedSaves);
}

// A win on a full disk: the save fails and says so, the stored file keeps
// the old value and reads; the game goes on with the level opened, and once
// there is room the next win stores the progress. Three ways to fill a disk:
// the store's write seam, the kernel's file-size limit, a tiny tmpfs.
TEST(CrashProgress, WinOnAFullDiskKeepsTheStoredValueAndCatchesUpLater) {
  enum class Fill { Seam, FileSizeLimit, Tmpfs };
  for (Fill fill : {Fill::Seam, Fill::FileSizeLimit, Fill::Tmpfs}) {
    SCOPED_TRACE(static_cast<int>(fill));
    const support::TempDir d("crash-full");
    fs::path dir = d.path();
    bool mounted = false;
    if (fill == Fill::Tmpfs) {
      dir = d.path() / "disk";
      fs::create_directories(dir);
      if (geteuid() != 0 || mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") != 0) {
        std::cout << "tmpfs not mountable here: that case is skipped\n";
        continue;
      }
      mounted = true;
    }
    const fs::path file = dir / "prefs.json";
    store(file, 4);

    // The game runs in a child, so the file-size limit binds it alone.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      eng::devlog::setStderr(false);
      Game game(dir);
      eng::devlog::Capture log;
      if (fill == Fill::Seam)
        eng::setPrefWriteLimitForTests([](size_t total) { return total / 2; });
      if (fill == Fill::FileSizeLimit) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit lim{};
        getrlimit(RLIMIT_FSIZE, &lim);
        lim.rlim_cur = 16;  // the soft limit alone, so it can be lifted again
        if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(10);
      }
      std::string filler = (dir / "filler").string();
      if (fill == Fill::Tmpfs) {
        std::ofstream out(filler, std::ios::binary);
        const std::string block(4096, 'x');
        while (out.write(block.data(), block.size())) {
        }
      }
      game.winHighest();  // level 4 won: 5 opened in play, not on disk
      if (game.gc->openedLevels != 5) _exit(11);
      if (!log.contains("cannot save")) _exit(12);
      if (readStored(file).opened != 4 || !readStored(file).clean) _exit(13);
      // Room again: the next win stores everything the player has.
      eng::setPrefWriteLimitForTests({});
      rlimit lim{};
      getrlimit(RLIMIT_FSIZE, &lim);
      lim.rlim_cur = lim.rlim_max;
      setrlimit(RLIMIT_FSIZE, &lim);
      fs::remove(filler);
      game.winHighest();
      if (readStored(file).opened != 6) _exit(14);
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (mounted) umount(dir.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << "the game crashed";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "step that failed: " << WEXITSTATUS(status);
  }
}
