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

FrameLoop::FrameLoop(eng::Scene& scene, AppBackend& backend, ScriptPlayer& script,
                     std::optional<uint64_t> maxFrames)
    : scene_(scene), backend_(backend), script_(script), maxFrames_(maxFrames) {}

bool FrameLoop::step() {
  if (ended_) return false;
  auto end = [&](LoopResult::End why) {
    r_.end = why;
    ended_ = true;
    return false;
  };
  if (maxFrames_ && r_.frames >= *maxFrames_) return end(LoopResult::End::Frames);
  if (gStop) return end(LoopResult::End::Interrupted);
  if (backend_.closeRequested()) return end(LoopResult::End::Closed);
  float dt = backend_.beginFrame(scene_);
  if (dt == AppBackend::kNoFrame) return true;
  const uint64_t frame = scene_.time().frameCount + 1;
  bool quit = script_.beginFrame(scene_, frame);
  scene_.frame(dt);
  backend_.endFrame(scene_);
  ++r_.frames;
  if (quit || scene_.quitRequested()) return end(LoopResult::End::Quit);
  return true;
}

LoopResult runFrames(eng::Scene& scene, AppBackend& backend, ScriptPlayer& script,
                     std::optional<uint64_t> maxFrames) {
  FrameLoop loop(scene, backend, script, maxFrames);
  while (loop.step()) {
  }
  return loop.result();
}

}  // namespace app
