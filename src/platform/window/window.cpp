/*
 * Wraps one SDL window with its OpenGL ES context and turns SDL's event queue into calls on the UI
 * and Input. Window::open loads the library, starts the subsystems and creates the window and then
 * the context; the other methods rely on that having succeeded. pollEvents is the hub: it keeps
 * the drawable size current, scales pointer positions to it, and sends keys and gamepad buttons on
 * by name. isKeyName accepts names of that same form, and showErrorMessage works without a Window.
 */
#include "platform/window/window.h"

#include <unordered_map>

#include "platform/input/input.h"
#include "platform/sdl/sdl_library.h"
#include "platform/ui/ui_system.h"

namespace eng {
namespace {
// Past Window::open, which refuses to go on without the library.
const sdl::Api& api() { return *sdl::load(); }
}  // namespace

bool isKeyName(std::string_view name) {
  // No SDL, no key of its names: the key would never arrive either.
  if (!sdl::load()) return false;
  // SDL wants a terminated C string, which a string_view does not promise.
  const std::string n(name);
  constexpr std::string_view kPad = "gamepad ";
  // The prefix is 8 characters, matched in any case: "Gamepad a" has 9, so "a" is looked up as a
  // button. A bare "gamepad " is not longer than the prefix and is looked up as a keyboard key
  // instead.
  if (n.size() > kPad.size() && api().SDL_strncasecmp(n.c_str(), kPad.data(), kPad.size()) == 0)
    return api().SDL_GameControllerGetButtonFromString(n.c_str() + kPad.size()) !=
           SDL_CONTROLLER_BUTTON_INVALID;
  return api().SDL_GetKeyFromName(n.c_str()) != SDLK_UNKNOWN;
}

// Keeps SDL's types out of the header. The pads are keyed by joystick instance id, which is what
// removal, axis and button events carry.
struct Window::Impl {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  std::unordered_map<SDL_JoystickID, SDL_GameController*> pads;
};

std::unique_ptr<Window> Window::open(const WindowOptions& options, std::string* error) {
  if (!sdl::load(error)) return nullptr;
  auto fail = [&](const std::string& why) {
    if (error) *error = why + ": " + api().SDL_GetError();
    return nullptr;
  };
  // A tap is a touch, a click is a mouse press: neither is echoed as the other.
  api().SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  api().SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  // A full-screen window stays up when another window takes the focus.
  api().SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  if (api().SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return fail("no display");
  // With no display SDL may settle on a driver nobody can see; that counts as
  // no display unless it was asked for by name (tests, benchmarks, CI).
  const char* driver = api().SDL_GetCurrentVideoDriver();
  const char* asked = api().SDL_getenv("SDL_VIDEODRIVER");
  // The whole variable is compared, in any case: the "dummy" driver passes when SDL_VIDEODRIVER is
  // "dummy", and is refused when it is unset or names something else.
  for (const char* invisible : {"offscreen", "dummy", "evdev"}) {
    if (driver && api().SDL_strcmp(driver, invisible) == 0 &&
        !(asked && api().SDL_strcasecmp(asked, invisible) == 0)) {
      // The gamepad subsystem has not been started yet, so only these two are given back.
      api().SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
      if (error)
        *error = std::string("no display (only SDL's ") + invisible + " video driver is available)";
      return nullptr;
    }
  }
  // A missing gamepad subsystem is not worth refusing a window over.
  api().SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);

  // SDL chooses the window's pixel format from these attributes, so they must be set before
  // SDL_CreateWindow.
  api().SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  api().SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  api().SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  api().SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  api().SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  api().SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  api().SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  api().SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);

  // With high DPI allowed, the drawable can have more pixels than the window has points, which is
  // why the two sizes are tracked apart.
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  int w = options.width > 0 ? options.width : 1280;
  int h = options.height > 0 ? options.height : 720;
  SDL_Window* win = api().SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                           SDL_WINDOWPOS_CENTERED, w, h, flags);
  if (!win) {
    api().SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER);
    return fail("no display (cannot open a window)");
  }
  SDL_GLContext ctx = api().SDL_GL_CreateContext(win);
  if (!ctx) {
    api().SDL_DestroyWindow(win);
    api().SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER);
    return fail("no OpenGL ES 3.0 context");
  }
  // The constructor is private, so std::make_unique cannot reach it.
  std::unique_ptr<Window> out(new Window());
  out->impl_ = std::make_unique<Impl>();
  out->impl_->window = win;
  out->impl_->context = ctx;
  out->fullscreen_ = options.fullscreen;
  // The swap interval belongs to the current context, so this must come before setVsync.
  api().SDL_GL_MakeCurrent(win, ctx);
  out->setVsync(options.vsync);
  out->refreshSize(nullptr);
  return out;
}

// Tears down in reverse: the pads and the context go before the window, and the subsystems they
// all need go last.
Window::~Window() {
  if (!impl_) return;
  for (auto& [id, pad] : impl_->pads) api().SDL_GameControllerClose(pad);
  api().SDL_GL_DeleteContext(impl_->context);
  api().SDL_DestroyWindow(impl_->window);
  api().SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER);
}

void Window::refreshSize(UiSystem* ui) {
  api().SDL_GL_GetDrawableSize(impl_->window, &w_, &h_);
  if (ui) ui->setScreenSize(w_, h_);
}

// The flag changes only if SDL made the switch, so the next F11 toggles from the real state.
void Window::setFullscreen(bool on) {
  if (api().SDL_SetWindowFullscreen(impl_->window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0)
    fullscreen_ = on;
}

void Window::setVsync(bool on) {
  // Adaptive first (tears rather than stalls on a late frame), then plain.
  if (on && api().SDL_GL_SetSwapInterval(-1) == 0) {
    vsync_ = true;
    return;
  }
  const bool took = api().SDL_GL_SetSwapInterval(on ? 1 : 0) == 0;
  // A driver can accept the call and still report interval 0; that counts as no vsync.
  vsync_ = on && took && api().SDL_GL_GetSwapInterval() != 0;
}

int Window::refreshRate() const {
  SDL_DisplayMode mode;
  if (api().SDL_GetWindowDisplayMode(impl_->window, &mode) != 0) return 0;
  return mode.refresh_rate > 0 ? mode.refresh_rate : 0;
}

void Window::swap() { api().SDL_GL_SwapWindow(impl_->window); }

void Window::pollEvents(UiSystem* ui, Input* input) {
  // The UI may have been made after the window: it always lays out on the drawable.
  if (ui && (ui->screenWidth() != w_ || ui->screenHeight() != h_)) ui->setScreenSize(w_, h_);
  // Both lambdas' callers share this one drain: toPixels captures these by reference, so a resize
  // in the queue applies to the mouse events behind it.
  int winW = 1, winH = 1;
  api().SDL_GetWindowSize(impl_->window, &winW, &winH);
  // Mouse coordinates are in window points; the UI lays out in drawable pixels.
  auto toPixels = [&](int x, int y) {
    // In a 1280-point window with a 2560-pixel drawable, x = 640 becomes 640 * 2560 / 1280 = 1280.
    return Vec2{
        static_cast<float>(x) * static_cast<float>(w_) / static_cast<float>(winW > 0 ? winW : 1),
        static_cast<float>(y) * static_cast<float>(h_) / static_cast<float>(winH > 0 ? winH : 1)};
  };
  // SDL finger ids are 64-bit; the UI's are ints. Mouse is 0, fingers start at 1.
  auto fingerId = [](SDL_FingerID f) {
    // The result lies in 1 to 1000000, so it fits an int and never meets the mouse's 0. The
    // unsigned cast comes first because a negative id would leave a negative remainder.
    return static_cast<int>((static_cast<uint64_t>(f) % 1000000u) + 1);
  };
  SDL_Event e;
  while (api().SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        closeRequested_ = true;
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
            e.window.event == SDL_WINDOWEVENT_RESIZED) {
          refreshSize(ui);
          api().SDL_GetWindowSize(impl_->window, &winW, &winH);
        } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST ||
                   e.window.event == SDL_WINDOWEVENT_MINIMIZED) {
          // Nothing stays held while the player is elsewhere, and the game
          // hears that the player left.
          if (ui) ui->cancelPointers();
          if (input) input->loseFocus();
        } else if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
          closeRequested_ = true;
        }
        // What was on the screen may be gone (uncovered, restored, resized).
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SHOWN ||
            e.window.event == SDL_WINDOWEVENT_RESTORED ||
            e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
          exposed_ = true;
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || !ui) break;
        if (e.type == SDL_MOUSEBUTTONDOWN)
          ui->pointerDown(0, toPixels(e.button.x, e.button.y));
        else
          ui->pointerUp(0, toPixels(e.button.x, e.button.y));
        break;
      case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID || !ui) break;
        ui->pointerMove(0, toPixels(e.motion.x, e.motion.y));
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERUP:
      case SDL_FINGERMOTION: {
        if (!ui) break;
        // Finger positions come as fractions of the window, so they scale straight to the
        // drawable: 0.5 of 2560 is 1280.
        Vec2 p{e.tfinger.x * static_cast<float>(w_), e.tfinger.y * static_cast<float>(h_)};
        int id = fingerId(e.tfinger.fingerId);
        if (e.type == SDL_FINGERDOWN)
          ui->pointerDown(id, p);
        else if (e.type == SDL_FINGERUP)
          ui->pointerUp(id, p);
        else
          ui->pointerMove(id, p);
        break;
      }
      case SDL_KEYDOWN:
        // A held key counts as one press.
        if (e.key.repeat) break;
        if (e.key.keysym.sym == SDLK_F11) {
          setFullscreen(!fullscreen_);
          break;
        }
        // The name follows the keyboard layout, not the key's place, and is the kind isKeyName
        // looks up.
        if (input) input->pressKey(api().SDL_GetKeyName(e.key.keysym.sym));
        break;
      case SDL_KEYUP:
        if (e.key.keysym.sym == SDLK_F11) break;
        if (input) input->releaseKey(api().SDL_GetKeyName(e.key.keysym.sym));
        break;
      case SDL_CONTROLLERDEVICEADDED:
        // Here `which` is a device index, while later events carry the instance id, so the id is
        // asked of the opened pad.
        if (SDL_GameController* pad = api().SDL_GameControllerOpen(e.cdevice.which))
          impl_->pads[api().SDL_JoystickInstanceID(api().SDL_GameControllerGetJoystick(pad))] = pad;
        break;
      case SDL_CONTROLLERDEVICEREMOVED: {
        auto it = impl_->pads.find(e.cdevice.which);
        if (it != impl_->pads.end()) {
          api().SDL_GameControllerClose(it->second);
          impl_->pads.erase(it);
        }
        // With the last pad gone, no axis event would come to centre the stick.
        if (input && impl_->pads.empty()) input->setGamepadStick({0, 0});
        break;
      }
      case SDL_CONTROLLERAXISMOTION:
        if (input && (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX ||
                      e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY)) {
          auto it = impl_->pads.find(e.caxis.which);
          if (it == impl_->pads.end()) break;
          auto v = [&](SDL_GameControllerAxis a) {
            // Axes run from -32768 to 32767, so full left gives a hair past -1. Both axes are read
            // whichever moved, since Input takes them as a pair.
            return static_cast<float>(api().SDL_GameControllerGetAxis(it->second, a)) / 32767.0f;
          };
          // SDL's stick y grows downwards; Input's grows upwards.
          input->setGamepadStick({v(SDL_CONTROLLER_AXIS_LEFTX), -v(SDL_CONTROLLER_AXIS_LEFTY)});
        }
        break;
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERBUTTONUP: {
        if (!input) break;
        const char* n = api().SDL_GameControllerGetStringForButton(
            static_cast<SDL_GameControllerButton>(e.cbutton.button));
        // A button SDL has no name for cannot be bound, so it is dropped.
        if (!n) break;
        std::string key = std::string("Gamepad ") + n;
        if (e.type == SDL_CONTROLLERBUTTONDOWN)
          input->pressKey(key);
        else
          input->releaseKey(key);
        break;
      }
      default:
        break;
    }
  }
}

bool showErrorMessage(const std::string& title, const std::string& text) {
  // Also asked when no window could open: the library may be missing.
  const sdl::Api* api = sdl::load();
  // The null parent lets the box appear without a window.
  return api && api->SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(),
                                              nullptr) == 0;
}

}  // namespace eng
