// The level flow's cost: a driving frame of the whole game (truck, load,
// HUD, controller tick with its two box counts), and a level start.
#include <benchmark/benchmark.h>

#include "flow/GameController.h"
#include "platform/ui/ui_system.h"
#include "support/real_game.h"

namespace {

// A level-2 drive with 28 boxes on board and the gas held.
void BM_DrivingFrame28Boxes(benchmark::State& state) {
  support::RealGame g({.openedLevels = 2});
  g.frames(1);
  eng::Scene* scene = g.scene.get();
  auto& gc = g.gc();
  gc.need_lvl = 2;
  gc.StartLevel();
  scene->frame(1.0f / 60);
  g.ui->downByName("b_gas");
  for (auto _ : state) {
    scene->frame(1.0f / 60);
    // Back to the start before the course runs out.
    if (gc.panel_WinLoose->activeSelf() || scene->time().frameCount % 1200 == 0) {
      state.PauseTiming();
      gc.Restart();
      state.ResumeTiming();
    }
  }
  state.counters["boxes"] = gc.boxCurrent;
}
BENCHMARK(BM_DrivingFrame28Boxes)->Unit(benchmark::kMicrosecond);

// StartLevel of level 2: truck, seven cargo sets, load count.
void BM_StartLevel(benchmark::State& state) {
  support::RealGame g({.openedLevels = 2});
  g.frames(1);
  eng::Scene* scene = g.scene.get();
  auto& gc = g.gc();
  for (auto _ : state) {
    if (auto* v = gc.Player.get()) scene->destroy(*v);
    gc.need_lvl = 2;
    gc.StartLevel();
    state.PauseTiming();
    scene->frame(1.0f / 60);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartLevel)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
