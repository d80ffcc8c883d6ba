#pragma once
// The windowed backend: the platform window (its context, its events fed to
// the UI and Input), real frame times, and the GL renderer installed in the
// scene, drawing into the window's context at the window's drawable size.
#include <chrono>
#include <memory>
#include <string>

#include "app/app.h"
#include "app/frame_pacer.h"

namespace eng {
class Window;
class GlRenderer;
}  // namespace eng

namespace app {

class WindowBackend : public AppBackend {
 public:
  // Opens the window (-f/-w/-s, $CARGORUN_VSYNC=0 turns vsync off), its frames
  // paced (frame_pacer.h). Null with a one-line reason when there is no display.
  static std::unique_ptr<WindowBackend> open(const AppOptions& o, std::string* error);
  ~WindowBackend() override;

  // Adds the renderer to the scene (after installEngine). Empty when ready; else the reason.
  std::string attach(eng::Scene& scene, float renderScale = 1);
  // Must run before the window closes: the scene's GL objects go with its systems.
  float beginFrame(eng::Scene& scene) override;
  void endFrame(eng::Scene& scene) override;
  bool closeRequested() const override;

  eng::Window& window() { return *window_; }
  // Frames as fast as they come: for measuring a frame's cost.
  void unpaced() { pacer_.reset(); }

 private:
  WindowBackend() = default;
  std::unique_ptr<eng::Window> window_;
  std::shared_ptr<eng::GlRenderer> renderer_;
  std::unique_ptr<FramePacer> pacer_;
  std::chrono::steady_clock::time_point last_{};
  bool first_ = true;
};

}  // namespace app
