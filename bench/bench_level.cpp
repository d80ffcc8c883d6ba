// A whole level driven by the careful bot, headless: how many times faster
// than real time it runs, and the process's peak memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>

#include "support/real_game.h"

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

BENCHMARK_MAIN();
