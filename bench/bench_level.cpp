// A whole level driven by the careful bot, headless: how many times faster
// than real time it runs, and the process's peak memory.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "scene/levels/level_file.h"
#include "support/real_game.h"
#include "support/source_assets.h"

static void BM_CarefulLevel(benchmark::State& st) {
  const int level = static_cast<int>(st.range(0));
  double game = 0, wall = 0;
  double firstGame = -1;  // every run of one level must drive the same
  for (auto _ : st) {
    support::RealGame g(
        {.openedLevels = 30, .offline = true, .level = level, .autopilot = "careful"});
    eng::Scene& scene = *g.scene;
    auto t0 = std::chrono::steady_clock::now();
    while (!scene.quitRequested() && scene.time().frameCount < 60 * 600) scene.frame(1.0f / 60);
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    game += scene.time().time;
    if (firstGame < 0) firstGame = scene.time().time;
    if (scene.time().time != firstGame) {
      st.SkipWithError("a repeated run of the level gave another game time");
      break;
    }
  }
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  st.counters["x_real_time"] = game / wall;
  st.counters["game_s"] = game / static_cast<double>(st.iterations());
  st.counters["peak_MB"] = static_cast<double>(ru.ru_maxrss) / 1024.0;
}
// Level 2 carries the full 28 boxes; 30 is the longest autumn road.
BENCHMARK(BM_CarefulLevel)->Arg(2)->Arg(16)->Arg(30)->Iterations(2)->Unit(benchmark::kMillisecond);

// A level start with a long ground: the game built, level 2 pressed on the map
// and 60 frames, for ground profiles of N points over the longest course (the
// limit is levels::kMaxGroundPoints). The time should grow linearly in N.
static void BM_LevelStartGround(benchmark::State& st) {
  const auto points = static_cast<size_t>(st.range(0));
  const support::TempDir dir("bench-level-start");
  support::writeLevelsWith(dir / "levels", support::levelWithGround(points));
  support::QuietLog quiet;
  for (auto _ : st) {
    support::RealGame g(
        {.openedLevels = 30, .offline = true, .level = 2, .levelsDir = dir / "levels"});
    g.frames(60);
    if (!g.gc().Player) st.SkipWithError("level 2 did not start");
  }
  st.SetComplexityN(static_cast<int64_t>(points));
}
BENCHMARK(BM_LevelStartGround)
    ->RangeMultiplier(4)
    ->Range(1250, 20000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// Reading and checking the 30 shipped course files, as every start does
// before the map shows; the bytes read per second are the parser's pace.
static void BM_ReadShippedCourses(benchmark::State& st) {
  const std::filesystem::path dir = std::filesystem::path(support::useSourceAssets()) / "levels";
  int64_t bytes = 0;
  for (int n = 1; n <= levels::kLevelFileCount; ++n)
    bytes += static_cast<int64_t>(std::filesystem::file_size(dir / levels::levelFileName(n)));
  for (auto _ : st) {
    size_t points = 0;
    for (int n = 1; n <= levels::kLevelFileCount; ++n) {
      const levels::LoadResult r = levels::loadLevelFile(dir / levels::levelFileName(n));
      if (!r.level) {
        st.SkipWithError("a shipped course did not read");
        return;
      }
      points += r.level->ground.size();
    }
    benchmark::DoNotOptimize(points);
  }
  st.SetBytesProcessed(bytes * static_cast<int64_t>(st.iterations()));
}
BENCHMARK(BM_ReadShippedCourses)->Unit(benchmark::kMicrosecond);

// A course at every limit at once, started and driven for 60 frames.
static void BM_LevelStartAtLimits(benchmark::State& st) {
  const support::TempDir dir("bench-level-limits");
  support::writeLevelsWith(dir / "levels", support::levelAtLimits());
  support::QuietLog quiet;
  for (auto _ : st) {
    support::RealGame g({.openedLevels = 30,
                         .offline = true,
                         .level = 2,
                         .autopilot = "careful",
                         .levelsDir = dir / "levels"});
    g.frames(60);
    if (!g.gc().Player) st.SkipWithError("level 2 did not start");
  }
}
BENCHMARK(BM_LevelStartAtLimits)->Unit(benchmark::kMillisecond);

// The game as a player or a bot proof starts it: the whole process (start-up,
// the drive, exit) on one core, as many times faster than real time as it
// runs, against the target of 1000x; and the start-up alone (to the first
// frame of the map and out), against 10 ms.
namespace {

struct ProcessRun {
  double wall = 0;
  nlohmann::json summary;
  bool ok = false;
};

// Runs the game headless with `args`, pinned to the core this bench runs on.
ProcessRun runGame(const std::vector<std::string>& args, const std::string& dataDir) {
  ProcessRun r;
  const std::string out = dataDir + "/summary.json";
  std::vector<std::string> argv = {CARGORUN_BIN, "--headless", "--offline",
                                   "--summary",  "--data-dir", dataDir};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  const int cpu = sched_getcpu();
  auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu < 0 ? 0 : cpu, &set);
    sched_setaffinity(0, sizeof set, &set);
    if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen("/dev/null", "w", stderr))
      _exit(127);
    execv(cargv[0], cargv.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return r;
  r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return r;
  std::ifstream in(out);
  std::string line, last;
  while (std::getline(in, line))
    if (!line.empty()) last = line;
  r.summary = nlohmann::json::parse(last, nullptr, false);
  r.ok = !r.summary.is_discarded();
  return r;
}

void BM_WholeProcessLevel(benchmark::State& st) {
  const support::TempDir dir("bench-process");
  std::ofstream(dir / "prefs.json") << R"({"openedLevels": 30})";
  double game = 0, wall = 0;
  for (auto _ : st) {
    ProcessRun r =
        runGame({"--level", std::to_string(st.range(0)), "--autopilot", "careful"}, dir.str());
    if (!r.ok) {
      st.SkipWithError("the game did not run the level");
      return;
    }
    game += r.summary.value("time", 0.0);
    wall += r.wall;
  }
  st.counters["x_real_time"] = game / wall;
  st.counters["target_x"] = 1000;
}
BENCHMARK(BM_WholeProcessLevel)
    ->Arg(2)
    ->Arg(6)
    ->Arg(16)
    ->Arg(20)
    ->Arg(30)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

void BM_WholeProcessStartUp(benchmark::State& st) {
  const support::TempDir dir("bench-start");
  double best = 1e9;
  for (auto _ : st) {
    ProcessRun r = runGame({"--frames", "1"}, dir.str());
    if (!r.ok) {
      st.SkipWithError("the game did not start");
      return;
    }
    best = std::min(best, r.wall);
  }
  st.counters["best_ms"] = best * 1000;
  st.counters["target_ms"] = 10;
}
BENCHMARK(BM_WholeProcessStartUp)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
