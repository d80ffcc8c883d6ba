// The level flow's cost: a driving frame of the whole game (truck, load,
// HUD, controller tick with its two box counts), and a level start.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "app/app.h"
#include "flow/GameController.h"
#include "platform/core/assets.h"
#include "platform/ui/ui_system.h"
#include "scene/game_scene.h"

namespace {

std::unique_ptr<eng::Scene> makeGame(const std::filesystem::path& dir) {
  auto scene = std::make_unique<eng::Scene>();
  app::AppOptions o;
  o.headless = true;
  o.dataDir = dir.string();
  o.eventsFile = (dir / "ev.jsonl").string();
  app::installEngine(*scene, o);
  game::GameOptions g;
  g.assetsDir = CARGORUN_SOURCE_DIR "/assets";
  eng::setAssetsDir(g.assetsDir);
  game::buildGameScene(*scene, g);
  scene->frame(1.0f / 60);
  return scene;
}

GameController& controller(eng::Scene& s) {
  return *s.find("GameController")->getComponent<GameController>();
}

// A level-2 drive with 28 boxes on board and the gas held.
void BM_DrivingFrame28Boxes(benchmark::State& state) {
  auto dir = std::filesystem::temp_directory_path() / "cargorun-bench-flow";
  std::filesystem::create_directories(dir);
  auto scene = makeGame(dir);
  auto& gc = controller(*scene);
  gc.openedLevels = 2;
  gc.need_lvl = 2;
  gc.StartLevel();
  auto* ui = scene->service<eng::UiSystem>();
  scene->frame(1.0f / 60);
  ui->downByName("b_gas");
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
  auto dir = std::filesystem::temp_directory_path() / "cargorun-bench-flow-start";
  std::filesystem::create_directories(dir);
  auto scene = makeGame(dir);
  auto& gc = controller(*scene);
  gc.openedLevels = 2;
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
