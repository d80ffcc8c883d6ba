#pragma once
// GL for tests: the driver's own allocations kept from the leak checker, a
// GLES 3 context without a window, a window for render tests, and frames read
// back for checking.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/math.h"

namespace eng {
class GlRenderer;
class Window;
}  // namespace eng

namespace support {

// Mesa's llvmpipe keeps JIT and driver allocations until exit, and closing
// the last display unloads it, which turns them into anonymous "leaks" the
// program cannot fix. Make every context and window inside one of these:
// the leak checker passes over what the driver allocates meanwhile, and when
// it ends the driver is pinned, so what it still holds at exit is named and
// suppressed. Outside sanitizer runs it does nothing.
class GlDriverScope {
 public:
  GlDriverScope();
  ~GlDriverScope();
  GlDriverScope(const GlDriverScope&) = delete;
  GlDriverScope& operator=(const GlDriverScope&) = delete;
};

// A GLES 3 context with no window or X server (EGL, surfaceless), current on
// this thread, drawing into a small framebuffer of its own.
class SurfacelessGl {
 public:
  SurfacelessGl();
  ~SurfacelessGl();
  SurfacelessGl(const SurfacelessGl&) = delete;
  SurfacelessGl& operator=(const SurfacelessGl&) = delete;
  bool ok() const { return why_.empty(); }
  // Why there is no context ("" when there is one).
  const std::string& why() const { return why_; }

 private:
  struct Handles;
  std::unique_ptr<Handles> h_;
  std::string why_;
};

// SDL's offscreen driver (EGL, no X server) unless a video driver is chosen
// already or a display is set to watch the test on.
void useOffscreenVideo();

// A window of that size for a render test, vsync off, on the driver above.
// Null with the reason when there is no display or no GLES 3 context.
std::unique_ptr<eng::Window> openTestWindow(int width, int height, std::string* error);

struct Px {
  int r = 0, g = 0, b = 0;
};

// A drawn frame read back: RGBA8, top row first.
struct Shot {
  std::vector<uint8_t> pixels;
  int w = 0, h = 0;
  // The pixel at window coordinates, clamped to the frame.
  Px at(eng::Vec2 p) const;
  // The pixel at fractions of the frame, top-left origin.
  Px atFraction(float fx, float fy) const;
};

// Reads the renderer's last frame. With $CARGORUN_TEST_SHOTS set, it is also
// written there as <name>.png for a person to look at.
Shot grab(const eng::GlRenderer& renderer, const std::string& name);

}  // namespace support
