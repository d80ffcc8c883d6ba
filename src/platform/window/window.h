#pragma once
// The platform window: an SDL2 window with its GLES 3.0 context, and the event
// pump that feeds the UI (pointer and touch events, never polled state) and
// Input (keys, gamepad). This is the seam a browser or phone build replaces;
// the renderer never sees it: it draws into the context this makes current,
// at the drawable size this reports (the app hands it over). The app's
// lifecycle notices (background, foreground) come through app_events.h.
#include <memory>
#include <string>
#include <string_view>

namespace eng {

class Input;
class UiSystem;

// A key name the window can send Input: an SDL key name ("Q", "Left",
// "Space"), or "Gamepad " and a controller button ("Gamepad a"); any case.
bool isKeyName(std::string_view name);

struct WindowOptions {
  std::string title = "Cargo Run";
  int width = 1280, height = 720;  // window size in screen points
  bool fullscreen = false;         // desktop-sized, borderless
  bool vsync = true;
  bool resizable = true;
};

// A start-up error the player must see: a message box on the desktop, with
// or without an open window. false when there is no display to show it on.
bool showErrorMessage(const std::string& title, const std::string& text);

class Window {
 public:
  // Opens the window and makes its context current. Null with a one-line
  // reason in *error when there is no display or no GLES 3 context.
  static std::unique_ptr<Window> open(const WindowOptions& options, std::string* error);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Drains the event queue into the UI and Input (either may be null). F11
  // switches full screen; losing focus or being minimised lets go of every
  // pointer and key and tells Input the player left (Input::loseFocus).
  void pollEvents(UiSystem* ui, Input* input);
  // The player closed the window (or the OS asked the app to quit).
  bool closeRequested() const { return closeRequested_; }
  // The window's content may have been lost since the last call (it was
  // uncovered, shown again or resized): the next frame must be drawn whole.
  bool takeExposed() {
    const bool e = exposed_;
    exposed_ = false;
    return e;
  }
  void swap();

  // Drawable size in pixels (what the renderer and the UI lay out on).
  int width() const { return w_; }
  int height() const { return h_; }
  bool fullscreen() const { return fullscreen_; }
  void setFullscreen(bool on);
  void setVsync(bool on);
  // Whether the driver took a swap interval (a driver may still not wait on
  // it, so the app keeps a cap behind it).
  bool vsync() const { return vsync_; }
  // The refresh rate of the window's display in Hz; 0 when unknown.
  int refreshRate() const;

 private:
  Window() = default;
  void refreshSize(UiSystem* ui);
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int w_ = 0, h_ = 0;
  bool fullscreen_ = false;
  bool closeRequested_ = false;
  bool exposed_ = true;
  bool vsync_ = false;
};

}  // namespace eng
