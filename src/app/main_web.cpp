// The browser's entry: the command line comes from the page's address
// (web/pre.js turns "?--level 3" into arguments), and the page's animation
// frames drive the run one frame each, through the same AppRun as the
// desktop's loop. The page shell shows what would go to a terminal.
#include <emscripten.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>
#include <vector>

#include "app/app.h"
#include "app/options.h"
#include "platform/ui/ui_system.h"

namespace {

// The run the page's frames drive; null before start and after the end.
app::AppRun* gRun = nullptr;
std::string gProbe;
// What each frame's own work cost (the frame call, not the wait for the
// next animation frame), in ms: the last kKeptFrames since the last reset
// (about four and a half minutes at 60 frames/s), so a long play session
// does not grow the page's memory.
constexpr size_t kKeptFrames = 16384;
std::vector<double> gFrameMs;
size_t gFramesSinceReset = 0;
bool gFirstFrameTold = false;

void showOnPage(const std::string& text, bool error) {
  EM_ASM(
      {
        if (Module.showMessage) Module.showMessage(UTF8ToString($0), !!$1);
      },
      text.c_str(), error ? 1 : 0);
}

void ended(int code) {
  EM_ASM(
      {
        if (Module.onGameEnd) Module.onGameEnd($0);
      },
      code);
}

void frame(void* arg) {
  auto* run = static_cast<app::AppRun*>(arg);
  const double t0 = emscripten_get_now();
  const bool more = run->frame();
  const double ms = emscripten_get_now() - t0;
  if (gFrameMs.size() < kKeptFrames)
    gFrameMs.push_back(ms);
  else
    gFrameMs[gFramesSinceReset % kKeptFrames] = ms;
  ++gFramesSinceReset;
  if (!gFirstFrameTold) {
    gFirstFrameTold = true;
    EM_ASM({
      if (Module.onFirstFrame) Module.onFirstFrame();
    });
  }
  if (more) return;
  emscripten_cancel_main_loop();
  const int code = run->finish();
  gRun = nullptr;
  delete run;
  ended(code);
}

}  // namespace

// For the page and its tests: the run's state as --summary prints it, and
// the UI as --dump-ui does (one JSON object a line). "" with no run.
extern "C" EMSCRIPTEN_KEEPALIVE const char* cargorun_summary() {
  gProbe = gRun ? app::makeSummary(gRun->scene()).dump() : "";
  return gProbe.c_str();
}
extern "C" EMSCRIPTEN_KEEPALIVE const char* cargorun_ui() {
  auto* ui = gRun ? gRun->scene().service<eng::UiSystem>() : nullptr;
  gProbe = ui ? ui->dumpJsonLines() : "";
  return gProbe.c_str();
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* cargorun_frame_stats() {
  std::vector<double> v = gFrameMs;
  std::sort(v.begin(), v.end());
  auto at = [&](double q) { return v.empty() ? 0.0 : v[static_cast<size_t>(q * (v.size() - 1))]; };
  double sum = 0;
  for (double x : v) sum += x;
  gProbe = nlohmann::json{{"frames", gFramesSinceReset},
                          {"keptFrames", v.size()},
                          {"meanMs", v.empty() ? 0.0 : sum / static_cast<double>(v.size())},
                          {"p50Ms", at(0.5)},
                          {"p95Ms", at(0.95)},
                          {"maxMs", v.empty() ? 0.0 : v.back()}}
               .dump();
  return gProbe.c_str();
}
extern "C" EMSCRIPTEN_KEEPALIVE void cargorun_frame_stats_reset() {
  gFrameMs.clear();
  gFramesSinceReset = 0;
}

int main(int argc, char** argv) {
  app::ParseOutcome p = app::parseOptions(argc, argv);
  if (p.exitCode) {
    std::cerr << p.message << std::flush;
    showOnPage(p.message, *p.exitCode != 0);
    ended(*p.exitCode);
    return *p.exitCode;
  }
  // A hidden tab gets no animation frames: the loop must not wait there.
  auto started = app::AppRun::start(p.options, "/", {.waitInBackground = false});
  if (auto* code = std::get_if<int>(&started)) {
    ended(*code);
    return *code;
  }
  // One frame per animation frame; the run lives on the heap past main.
  gRun = std::get<std::unique_ptr<app::AppRun>>(started).release();
  emscripten_set_main_loop_arg(frame, gRun, 0, false);
  return 0;
}
