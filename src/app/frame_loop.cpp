// The app's frame loop. Every frame, in this order:
//   1. stop checks         --frames reached, SIGINT/SIGTERM, window closed
//   2. backend events      SDL events (windowed) fed to input and UI
//   3. script actions      the input script's actions of this frame
//   4. Scene::frame        the engine's frame; its own order is written at the
//                          top of platform/core/scene.h (input snapshot,
//                          physics, UI events, Start/Update, delayed calls,
//                          fades, render, end-of-frame destruction)
//   5. backend end         present, screenshots
//   6. a scripted quit, or one the scene asked for, ends the run after its frame
#include <csignal>

#include "app/app.h"

namespace app {
namespace {
volatile std::sig_atomic_t gStop = 0;
}  // namespace

void requestStop() { gStop = 1; }

LoopResult runFrames(eng::Scene& scene, AppBackend& backend, ScriptPlayer& script,
                     std::optional<uint64_t> maxFrames) {
  LoopResult r;
  for (;;) {
    if (maxFrames && r.frames >= *maxFrames) {
      r.end = LoopResult::End::Frames;
      break;
    }
    if (gStop) {
      r.end = LoopResult::End::Interrupted;
      break;
    }
    if (backend.closeRequested()) {
      r.end = LoopResult::End::Closed;
      break;
    }
    float dt = backend.beginFrame(scene);
    const uint64_t frame = scene.time().frameCount + 1;
    bool quit = script.beginFrame(scene, frame);
    scene.frame(dt);
    backend.endFrame(scene);
    ++r.frames;
    if (quit || scene.quitRequested()) {
      r.end = LoopResult::End::Quit;
      break;
    }
  }
  return r;
}

}  // namespace app
