/*
 * Lets tests draw without a screen, through either a bare GLES 3 context or an offscreen window,
 * and read the pixels back. Creating a context or window happens inside a GlDriverScope, which
 * mutes leak checking while the driver allocates and then pins the driver libraries. A context
 * that could not be made leaves its reason in why_ instead of throwing.
 */
#include "support/gl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/device/file_screen_capture.h"
#include "platform/render/gl_renderer.h"
#include "platform/window/window.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define CARGORUN_LSAN 1
#endif

// Read by the leak checker at exit: the driver libraries once pinned.
extern "C" const char* __lsan_default_suppressions() {
  // Each line matches leaks by a library name in the stack. That needs the library still loaded at
  // exit, because frames from an unloaded one have no name to match.
  return "leak:libLLVM\n"
         "leak:libgallium\n"
         "leak:swrast_dri\n"
         "leak:libEGL_mesa\n"
         "leak:libglapi\n";
}

namespace support {
namespace {

// Keeps the GL driver libraries loaded until the process ends.
void pinGlDriver() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        const char* n = info->dlpi_name;
        // The main program is listed with an empty name, so it is skipped. RTLD_NOLOAD finds a
        // library that is already loaded without loading anything new, and RTLD_NODELETE keeps it
        // in memory even after the driver closes it.
        if (n && *n &&
            (std::strstr(n, "dri") || std::strstr(n, "gallium") || std::strstr(n, "LLVM") ||
             std::strstr(n, "EGL_mesa") || std::strstr(n, "glapi")))
          dlopen(n, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        // Zero tells dl_iterate_phdr to go on to the next library.
        return 0;
      },
      nullptr);
}

}  // namespace

GlDriverScope::GlDriverScope() {
#ifdef CARGORUN_LSAN
  __lsan_disable();
#endif
}

GlDriverScope::~GlDriverScope() {
  // Pinned before checking is turned back on, so what dlopen itself allocates is ignored as well.
  pinGlDriver();
#ifdef CARGORUN_LSAN
  __lsan_enable();
#endif
}

struct SurfacelessGl::Handles {
  EGLDisplay dpy = EGL_NO_DISPLAY;
  EGLContext ctx = EGL_NO_CONTEXT;
  GLuint rb = 0, fb = 0;
};

SurfacelessGl::SurfacelessGl() : h_(std::make_unique<Handles>()) {
  GlDriverScope driver;
  auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (getPlatformDisplay)
    h_->dpy = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (h_->dpy == EGL_NO_DISPLAY || !eglInitialize(h_->dpy, nullptr, nullptr)) {
    // Also resets a display that was found but failed to initialise, so the destructor returns at
    // once. The later failures keep the display, and the destructor then terminates it.
    h_->dpy = EGL_NO_DISPLAY;
    why_ = "no surfaceless EGL display";
    return;
  }
  eglBindAPI(EGL_OPENGL_ES_API);
  const EGLint cfgAttrs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_SURFACE_TYPE,
                             EGL_PBUFFER_BIT, EGL_NONE};
  EGLConfig cfg;
  EGLint n = 0;
  // The call can succeed with no matching config, so the count is tested as well.
  if (!eglChooseConfig(h_->dpy, cfgAttrs, &cfg, 1, &n) || n < 1) {
    why_ = "no GLES 3 EGL config";
    return;
  }
  const EGLint ctxAttrs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
  h_->ctx = eglCreateContext(h_->dpy, cfg, EGL_NO_CONTEXT, ctxAttrs);
  if (h_->ctx == EGL_NO_CONTEXT ||
      !eglMakeCurrent(h_->dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, h_->ctx)) {
    why_ = "cannot make a GLES 3 context current";
    return;
  }
  // Surfaceless means no default framebuffer, and a draw without one is an
  // error even with rasterising off: give it a small one.
  glGenRenderbuffers(1, &h_->rb);
  glBindRenderbuffer(GL_RENDERBUFFER, h_->rb);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 4, 4);
  glGenFramebuffers(1, &h_->fb);
  glBindFramebuffer(GL_FRAMEBUFFER, h_->fb);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, h_->rb);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    why_ = "cannot make a framebuffer";
}

SurfacelessGl::~SurfacelessGl() {
  if (h_->dpy == EGL_NO_DISPLAY) return;
  // GL objects are deleted while their context is still current. The context is then released
  // before it is destroyed, since destroying a current one is put off until it is released.
  if (h_->fb) glDeleteFramebuffers(1, &h_->fb);
  if (h_->rb) glDeleteRenderbuffers(1, &h_->rb);
  eglMakeCurrent(h_->dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (h_->ctx != EGL_NO_CONTEXT) eglDestroyContext(h_->dpy, h_->ctx);
  eglTerminate(h_->dpy);
}

void useOffscreenVideo() {
  // A display or driver already chosen in the environment wins; the offscreen driver is just the
  // fallback.
  if (!std::getenv("DISPLAY") && !std::getenv("SDL_VIDEODRIVER"))
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
}

std::unique_ptr<eng::Window> openTestWindow(int width, int height, std::string* error) {
  useOffscreenVideo();
  eng::WindowOptions o;
  o.width = width;
  o.height = height;
  o.vsync = false;
  GlDriverScope driver;
  return eng::Window::open(o, error);
}

Px Shot::at(eng::Vec2 p) const {
  // Points outside the image read the nearest edge pixel, so atFraction(1, 1) gives the last pixel
  // and not one past the end. The image must not be empty.
  const int x = std::clamp(static_cast<int>(p.x), 0, w - 1);
  const int y = std::clamp(static_cast<int>(p.y), 0, h - 1);
  // Rows follow each other with 4 bytes a pixel: in a shot 100 wide, the point (3, 2) starts at
  // byte (2 * 100 + 3) * 4 = 812. The fourth byte is left out of the result.
  const uint8_t* q =
      &pixels[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4];
  return {q[0], q[1], q[2]};
}

Px Shot::atFraction(float fx, float fy) const {
  return at({fx * static_cast<float>(w), fy * static_cast<float>(h)});
}

Shot grab(const eng::GlRenderer& renderer, const std::string& name) {
  Shot s;
  s.pixels = renderer.readPixels(&s.w, &s.h);
  // Shots are saved as PNG files only when this variable names a folder; the returned pixels are
  // the same either way.
  if (const char* dir = std::getenv("CARGORUN_TEST_SHOTS"))
    eng::writePng(std::filesystem::path(dir) / (name + ".png"), s.w, s.h, s.pixels.data(), false);
  return s;
}

}  // namespace support
