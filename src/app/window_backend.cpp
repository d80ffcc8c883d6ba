/*
 * Opens the platform window, installs a renderer that draws the scene into it, and times the
 * frames. The order matters: open makes the window, attach then creates the renderer and sizes it
 * from that window, and beginFrame and endFrame enclose each frame after that. Failures to open or
 * to create the renderer are handed back as text.
 */
#include "app/window_backend.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/core/log.h"
#include "platform/input/input.h"
#include "platform/render/gl_renderer.h"
#include "platform/ui/ui_system.h"
#include "platform/window/window.h"

namespace app {

std::unique_ptr<WindowBackend> WindowBackend::open(const AppOptions& o, std::string* error) {
  eng::WindowOptions w;
  // -w wins over -f: asking for a window is the more deliberate choice.
  w.fullscreen = o.fullscreen && !o.windowed;
  // Both sides must be set; a width alone leaves the default size.
  if (o.screenWidth > 0 && o.screenHeight > 0) {
    w.width = o.screenWidth;
    w.height = o.screenHeight;
  }
  const char* vs = std::getenv("CARGORUN_VSYNC");
  // Only the exact text "0" turns vsync off; unset, empty or "false" leaves it requested.
  w.vsync = !(vs && std::strcmp(vs, "0") == 0);
  std::unique_ptr<WindowBackend> b(new WindowBackend());
  b->window_ = eng::Window::open(w, error);
  if (!b->window_) return nullptr;
  // The cap is worked out from the opened window's own vsync and refresh rate, not from what was
  // requested.
  const double cap = frameCapHz(b->window_->vsync(), b->window_->refreshRate());
  b->pacer_ = std::make_unique<FramePacer>(cap);
  eng::devlog::write("window: " + std::to_string(b->window_->width()) + "x" +
                     std::to_string(b->window_->height()) + " on " + eng::glContextName() +
                     (b->window_->vsync() ? ", vsync" : ", no vsync") + ", at most " +
                     std::to_string(static_cast<int>(cap)) + " frames/s");
  return b;
}

// Defined here because the header only forward-declares eng::Window, and unique_ptr needs the full
// type to delete it.
WindowBackend::~WindowBackend() = default;

std::string WindowBackend::attach(eng::Scene& scene, float renderScale) {
  std::string err;
  renderer_ = eng::GlRenderer::create({.renderScale = renderScale}, &err);
  if (!renderer_) return err;
  scene.addSystem(renderer_);
  renderer_->setViewport(window_->width(), window_->height());
  if (auto* ui = scene.service<eng::UiSystem>())
    ui->setScreenSize(window_->width(), window_->height());
  return {};
}

float WindowBackend::beginFrame(eng::Scene& scene) {
  auto* ui = scene.service<eng::UiSystem>();
  auto* input = scene.service<eng::Input>();
  window_->pollEvents(ui, input);
  if (renderer_) {
    renderer_->setViewport(window_->width(), window_->height());
    if (window_->takeExposed()) renderer_->redrawNextFrame();
  }
  auto now = std::chrono::steady_clock::now();
  // The first frame has no earlier time to measure from, so it counts as 1/60 s.
  float dt = first_ ? 1.0f / 60.0f : std::chrono::duration<float>(now - last_).count();
  first_ = false;
  last_ = now;
  // A stall (window dragged, debugger) is not a jump in game time.
  return std::clamp(dt, 0.0f, 0.1f);
}

void WindowBackend::endFrame(eng::Scene&) {
  // An unchanged frame was not drawn: the one on the screen stays.
  if (!renderer_ || renderer_->lastFrame().drawn) window_->swap();
  // Runs for undrawn frames too, when no swap holds the loop back. The pacer is null after
  // unpaced().
  if (pacer_) pacer_->endFrame();
}

bool WindowBackend::closeRequested() const { return window_->closeRequested(); }

}  // namespace app
