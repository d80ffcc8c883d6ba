// Frame time of the real game in a 1280x720 window on the offscreen driver
// (llvmpipe here), vsync off, each frame timed until the GPU has drawn it:
// level 2 driving (no tutorial, so the whole HUD shows) with its boxes, 600
// frames, median and p99 as counters; the same late in a long drive, when the
// road behind holds a minute of skid marks; and the time from start to the
// first frame of the map, for the process's first game (cold: shaders,
// textures and clips all new) and for a later one (warm).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/ui/ui_system.h"
#include "scene/game_scene.h"
#include "support/real_game.h"

namespace {

using Clock = std::chrono::steady_clock;

support::RealGameSetup windowed(int startLevel, std::string autopilot = "", float renderScale = 1) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  eng::devlog::setStderr(false);
  // Level 2 opened, so the drive skips level 1's talk.
  return {.openedLevels = startLevel > 2 ? 30 : 2,
          .offline = true,
          .level = startLevel,
          .autopilot = std::move(autopilot),
          .window = true,
          .sound = true,
          .renderScale = renderScale};
}

// Games started in this process so far: only the first start is cold.
int gamesStarted = 0;

struct Game : support::RealGame {
  explicit Game(int startLevel, std::string autopilot = "", float renderScale = 1)
      : RealGame(windowed(startLevel, std::move(autopilot), renderScale)) {
    ++gamesStarted;
  }
  // One frame, returned once the GPU has finished it.
  void frame() {
    frames(1);
    if (renderer) eng::finishGpuWork();
  }
};

double startToFirstMapFrame(benchmark::State& state) {
  auto t0 = Clock::now();
  Game g(0);
  if (!g.ok()) {
    state.SkipWithError("no window");
    return 0;
  }
  g.frame();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Registered first so that it runs first; a filter that runs another game
// before it makes it an error rather than a warm figure under a cold name.
void BM_StartToFirstMapFrameCold(benchmark::State& state) {
  for (auto _ : state) {
    if (gamesStarted > 0) {
      state.SkipWithError("a game already ran in this process: the start is not cold");
      return;
    }
    state.SetIterationTime(startToFirstMapFrame(state));
  }
}
BENCHMARK(BM_StartToFirstMapFrameCold)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_StartToFirstMapFrameWarm(benchmark::State& state) {
  if (gamesStarted == 0) startToFirstMapFrame(state);
  for (auto _ : state) state.SetIterationTime(startToFirstMapFrame(state));
}
BENCHMARK(BM_StartToFirstMapFrameWarm)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// The median of the last timeFrames run, ms.
double lastMedianMs = 0;

void timeFrames(benchmark::State& state, Game& g, double targetMs) {
  std::vector<double> ms;
  ms.reserve(static_cast<size_t>(state.max_iterations));
  for (auto _ : state) {
    auto t0 = Clock::now();
    g.frame();
    double t = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    ms.push_back(t);
    state.SetIterationTime(t / 1000);
  }
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = lastMedianMs = ms[ms.size() / 2];
  state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
  // Half of what a frame cost before the renderer learnt to skip work (39 ms
  // early in a drive, 40 ms late, on one core of this machine's llvmpipe:
  // LP_NUM_THREADS=0 taskset -c N).
  state.counters["target_median_ms"] = targetMs;
  nlohmann::json sum;
  game::addSummary(*g.scene, sum);
  state.SetLabel("boxes " + sum.value("counter", std::string("?")) + ", ui widgets drawn " +
                 std::to_string(g.ui->drawList().size()));
}

// The median at the full render scale, once it has run.
double fullScaleMedianMs = 0;

// The argument is the render scale in percent: the world drawn at that share
// of the window's size, the UI at full size.
void BM_DrivingFrame1280x720(benchmark::State& state) {
  Game g(2, "", static_cast<float>(state.range(0)) / 100);
  if (!g.ok()) {
    state.SkipWithError("no window");
    return;
  }
  // Into the level, past its start, gas held.
  for (int i = 0; i < 120; ++i) g.frame();
  for (int i = 0; i < 600 && !g.ui->downByName("b_gas"); ++i) g.frame();
  const double fullScaleMs = fullScaleMedianMs;
  timeFrames(state, g, 19.5);
  if (state.range(0) == 100) {
    fullScaleMedianMs = lastMedianMs;
  } else if (fullScaleMs > 0) {
    // What the smaller world saves, measured against the full-size run.
    state.counters["median_vs_100_percent"] = lastMedianMs / fullScaleMs;
  }
}
BENCHMARK(BM_DrivingFrame1280x720)
    ->ArgName("render_scale_percent")
    ->Arg(100)
    ->Arg(70)
    ->UseManualTime()
    ->Iterations(600)
    ->Unit(benchmark::kMillisecond);

// Level 30, the longest road, after a minute of the careful bot's driving:
// what a frame costs once the skid marks and the passed scenery have piled up.
void BM_LateDrivingFrame1280x720(benchmark::State& state) {
  Game g(30, "careful");
  if (!g.ok()) {
    state.SkipWithError("no window");
    return;
  }
  for (int i = 0; i < 120 + 60 * 60 && !g.scene->quitRequested(); ++i) g.frames(1);
  if (g.scene->quitRequested()) {
    state.SkipWithError("the drive ended before its late frames");
    return;
  }
  timeFrames(state, g, 20);
}
BENCHMARK(BM_LateDrivingFrame1280x720)
    ->UseManualTime()
    ->Iterations(600)
    ->Unit(benchmark::kMillisecond);

double cpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// The level map left alone: what a frame of it costs the CPU (all threads,
// the driver's too) once it stands still, how many frames were drawn at all,
// the process's peak memory (target 250 MB on every screen) and the time
// the game takes to close (target 1 s).
void BM_IdleMapFrame1280x720(benchmark::State& state) {
  auto g = std::make_unique<Game>(0);
  if (!g->ok()) {
    state.SkipWithError("no window");
    return;
  }
  for (int i = 0; i < 60; ++i) g->frames(1);
  int frames = 0, drawn = 0;
  const double cpu0 = cpuSeconds();
  for (auto _ : state) {
    g->frames(1);
    ++frames;
    drawn += g->renderer->lastFrame().drawn ? 1 : 0;
  }
  eng::finishGpuWork();
  const double cpu = cpuSeconds() - cpu0;
  auto t0 = Clock::now();
  g.reset();
  const double exitMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  state.counters["cpu_ms_per_frame"] = cpu * 1000 / frames;
  state.counters["frames_drawn"] = drawn;
  state.counters["peak_MB"] = static_cast<double>(ru.ru_maxrss) / 1024.0;
  state.counters["target_peak_MB"] = 250;
  state.counters["exit_ms"] = exitMs;
  state.counters["target_exit_ms"] = 1000;
}
BENCHMARK(BM_IdleMapFrame1280x720)->Iterations(600)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
