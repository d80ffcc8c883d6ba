#pragma once
// The GLES 3.0 renderer: a scene system whose render phase draws the sky, every
// active MeshRenderer through the main camera, lens flares, the rear-view
// camera into its HUD widget, and the scene's Overlay (the UI) on top. Needs a
// current GLES 3 context and the drawable size (setViewport): whoever made the
// context (platform/window) hands both over. Headless runs never create it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/scene.h"
#include "platform/device/settings.h"  // kMinRenderScale, kMaxRenderScale

namespace eng {

// A frame waits for the one before the last to be drawn: the CPU builds one
// frame while the GPU draws the previous one, and no more queue up.
constexpr int kFramesInFlight = 2;

struct RendererOptions {
  std::string fontPath;   // "" = defaultFontPath()
  float renderScale = 1;  // kMinRenderScale..kMaxRenderScale
};

// Screen captures: after drawing, the renderer takes the requests of the
// scene's ScreenCapture service (a FileScreenCapture) and writes the frame.
class GlRenderer : public SceneSystem {
 public:
  // Compiles the UI and flare programs and bakes the font. Null with a
  // one-line reason when the context cannot do it (the font is optional: a
  // missing one is logged and texts are skipped).
  static std::shared_ptr<GlRenderer> create(const RendererOptions& options, std::string* error);
  ~GlRenderer() override;

  // Drawable size in pixels; the frame fills it.
  void setViewport(int width, int height);
  // The next frame is drawn even if it would come out as the last one (what
  // the window showed was lost).
  void redrawNextFrame();
  // Clamped to kMinRenderScale..kMaxRenderScale.
  void setRenderScale(float scale);

  void onRender(Scene& scene) override;
  void onObjectDestroyed(GameObject&) override {}

  // The last drawn frame, RGBA8, top row first (tests and captures).
  std::vector<uint8_t> readPixels(int* width, int* height) const;
  // Screenshot files written so far (full paths).
  const std::vector<std::string>& written() const { return written_; }

  struct Stats {
    int meshDraws = 0;
    int uiQuads = 0;
    int flares = 0;
    bool mirror = false;
    // Frames sent and not yet known to be drawn, this one included: never
    // more than kFramesInFlight.
    int framesInFlight = 0;
    // A UI item covered the whole screen: nothing under it was drawn.
    bool covered = false;
    // The size the world was drawn at (0 when it was not drawn).
    int sceneWidth = 0, sceneHeight = 0;
    // False when the frame would have come out as the one on the screen (a
    // covered screen that did not change): nothing was drawn, and the
    // window keeps showing the last frame instead of being swapped.
    bool drawn = true;
  };
  const Stats& lastFrame() const { return stats_; }

  struct Impl;

 private:
  GlRenderer();
  std::unique_ptr<Impl> impl_;
  Stats stats_;
  std::vector<std::string> written_;
};

// The current context's GL_RENDERER and GL_VERSION, for the log.
std::string glContextName();
// Returns once the current context has carried out every command sent so far.
// A swap only queues the frame (a software driver draws it later), so a timed
// frame ends here to include the drawing itself.
void finishGpuWork();

// Sprite names the UI draws procedurally (any other name draws a rounded panel).
const std::vector<std::string>& uiSpriteNames();

// One program's GLSL; the names label its errors.
struct ProgramSources {
  std::string vertex, fragment;
  std::string vertexName = "vertex shader", fragmentName = "fragment shader";
  // Vertex outputs captured by transform feedback, interleaved (how a test
  // reads the vertex stage back).
  std::vector<std::string> feedbackVaryings;
};
// Compiles and links on the current GLES 3 context: the program's id, or 0
// with the compiler's or linker's reason in *error.
unsigned linkProgram(const ProgramSources& sources, std::string* error);

}  // namespace eng
