// Frame time of the real game in a 1280x720 window on the offscreen driver
// (llvmpipe here), vsync off: level 2 driving (no tutorial, so the whole HUD
// shows) with its boxes, 600 frames, median and p99 as counters; and the time
// from start to the first frame of the map.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/core/log.h"
#include "platform/ui/ui_system.h"
#include "scene/game_scene.h"
#include "support/real_game.h"

namespace {

using Clock = std::chrono::steady_clock;

support::RealGameSetup windowed(int startLevel) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  eng::devlog::setStderr(false);
  // Level 2 opened, so the drive skips level 1's talk.
  return {.openedLevels = 2, .offline = true, .level = startLevel, .window = true, .sound = true};
}

struct Game : support::RealGame {
  explicit Game(int startLevel) : RealGame(windowed(startLevel)) {}
  void frame() { frames(1); }
};

void BM_StartToFirstMapFrame(benchmark::State& state) {
  for (auto _ : state) {
    auto t0 = Clock::now();
    Game g(0);
    if (!g.ok()) {
      state.SkipWithError("no window");
      return;
    }
    g.frame();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
  }
}
BENCHMARK(BM_StartToFirstMapFrame)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_DrivingFrame1280x720(benchmark::State& state) {
  Game g(2);
  if (!g.ok()) {
    state.SkipWithError("no window");
    return;
  }
  // Into the level, past its start, gas held.
  for (int i = 0; i < 120; ++i) g.frame();
  auto* ui = g.scene->service<eng::UiSystem>();
  for (int i = 0; i < 600 && !ui->downByName("b_gas"); ++i) g.frame();
  std::vector<double> ms;
  ms.reserve(600);
  for (auto _ : state) {
    auto t0 = Clock::now();
    g.frame();
    double t = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    ms.push_back(t);
    state.SetIterationTime(t / 1000);
  }
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
  nlohmann::json sum;
  game::addSummary(*g.scene, sum);
  state.SetLabel("boxes " + sum.value("counter", std::string("?")) + ", ui widgets drawn " +
                 std::to_string(ui->drawList().size()));
}
BENCHMARK(BM_DrivingFrame1280x720)->UseManualTime()->Iterations(600)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
