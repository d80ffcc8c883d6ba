#pragma once
// SDL2, loaded on first use. A headless run never calls it, so it never maps
// the library nor the forty-odd it links (X11, Wayland, PulseAudio and the
// codecs and compressors under it): that mapping was most of a headless
// start-up. The browser build links SDL and fills the table from it.
#include <SDL.h>

#include <string>

namespace eng::sdl {

// Every SDL function the engine calls.
#define CARGORUN_SDL_FUNCTIONS(X)          \
  X(SDL_AddEventWatch)                     \
  X(SDL_CreateWindow)                      \
  X(SDL_DelEventWatch)                     \
  X(SDL_DestroyWindow)                     \
  X(SDL_GL_CreateContext)                  \
  X(SDL_GL_DeleteContext)                  \
  X(SDL_GL_GetDrawableSize)                \
  X(SDL_GL_GetSwapInterval)                \
  X(SDL_GL_MakeCurrent)                    \
  X(SDL_GL_SetAttribute)                   \
  X(SDL_GL_SetSwapInterval)                \
  X(SDL_GL_SwapWindow)                     \
  X(SDL_GameControllerClose)               \
  X(SDL_GameControllerGetAxis)             \
  X(SDL_GameControllerGetButtonFromString) \
  X(SDL_GameControllerGetJoystick)         \
  X(SDL_GameControllerGetStringForButton)  \
  X(SDL_GameControllerOpen)                \
  X(SDL_GetCurrentVideoDriver)             \
  X(SDL_GetError)                          \
  X(SDL_GetKeyFromName)                    \
  X(SDL_GetKeyName)                        \
  X(SDL_GetPreferredLocales)               \
  X(SDL_GetWindowDisplayMode)              \
  X(SDL_GetWindowSize)                     \
  X(SDL_InitSubSystem)                     \
  X(SDL_JoystickInstanceID)                \
  X(SDL_OpenURL)                           \
  X(SDL_PollEvent)                         \
  X(SDL_QuitSubSystem)                     \
  X(SDL_SetHint)                           \
  X(SDL_SetWindowFullscreen)               \
  X(SDL_ShowSimpleMessageBox)              \
  X(SDL_free)                              \
  X(SDL_getenv)                            \
  X(SDL_strcasecmp)                        \
  X(SDL_strcmp)                            \
  X(SDL_strncasecmp)

struct Api {
#define CARGORUN_SDL_POINTER(name) decltype(&::name) name = nullptr;
  CARGORUN_SDL_FUNCTIONS(CARGORUN_SDL_POINTER)
#undef CARGORUN_SDL_POINTER
};

// The functions, the library loaded by the first call; null when it cannot
// be loaded, with why in *error.
const Api* load(std::string* error = nullptr);
// The functions only if an earlier load() got them (a window opened): for a
// question a headless run may ask without paying for the library.
const Api* loadedOrNull();

}  // namespace eng::sdl
