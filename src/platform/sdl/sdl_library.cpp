#include "platform/sdl/sdl_library.h"

#ifndef __EMSCRIPTEN__
#include <dlfcn.h>
#endif

#include <atomic>
#include <mutex>

namespace eng::sdl {
namespace {

struct Loaded {
  Api api;
  bool ok = false;
  std::string error;
};

Loaded open() {
  Loaded l;
#ifdef __EMSCRIPTEN__
#define CARGORUN_SDL_LINKED(name) l.api.name = &::name;
  CARGORUN_SDL_FUNCTIONS(CARGORUN_SDL_LINKED)
#undef CARGORUN_SDL_LINKED
  l.ok = true;
#else
  // The name the -dev package's link resolves to; kept open until exit.
  void* lib = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_GLOBAL);
  if (!lib) {
    const char* why = dlerror();
    l.error = std::string("SDL2 could not be loaded: ") + (why ? why : "unknown reason");
    return l;
  }
#define CARGORUN_SDL_LOOKUP(name)                                      \
  l.api.name = reinterpret_cast<decltype(&::name)>(dlsym(lib, #name)); \
  if (!l.api.name) {                                                   \
    l.error = "SDL2 has no " #name;                                    \
    return l;                                                          \
  }
  CARGORUN_SDL_FUNCTIONS(CARGORUN_SDL_LOOKUP)
#undef CARGORUN_SDL_LOOKUP
  l.ok = true;
#endif
  return l;
}

std::once_flag gOnce;
std::atomic<const Loaded*> gLoaded{nullptr};

}  // namespace

const Api* load(std::string* error) {
  std::call_once(gOnce, [] {
    static const Loaded loaded = open();
    gLoaded = &loaded;
  });
  const Loaded* l = gLoaded.load();
  if (!l->ok) {
    if (error) *error = l->error;
    return nullptr;
  }
  return &l->api;
}

const Api* loadedOrNull() {
  if (!gLoaded) return nullptr;
  return load();
}

}  // namespace eng::sdl
