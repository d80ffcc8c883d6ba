// A whole level driven by the careful bot, headless: how many times faster
// than real time it runs, and the process's peak memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>

#include "support/real_game.h"

static void BM_CarefulLevel(benchmark::State& st) {
  const int level = static_cast<int>(st.range(0));
  double game = 0, wall = 0;
  for (auto _ : st) {
    support::RealGame g(
        {.openedLevels = 30, .offline = true, .level = level, .autopilot = "careful"});
    eng::Scene& scene = *g.scene;
    auto t0 = std::chrono::steady_clock::now();
    while (!scene.quitRequested() && scene.time().frameCount < 60 * 600) scene.frame(1.0f / 60);
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    game += scene.time().time;
  }
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  st.counters["x_real_time"] = game / wall;
  st.counters["game_s"] = game / static_cast<double>(st.iterations());
  st.counters["peak_MB"] = static_cast<double>(ru.ru_maxrss) / 1024.0;
}
// Level 2 carries the full 28 boxes; 30 is the longest autumn road.
BENCHMARK(BM_CarefulLevel)->Arg(2)->Arg(16)->Arg(30)->Iterations(2)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
