/*
 * Fills one table of SDL function pointers on the first load() call and hands out that same table
 * afterwards. load() runs open() once and publishes the outcome, failure included, through
 * gLoaded; loadedOrNull() looks at that pointer first, so asking it never starts a load.
 */
#include "platform/sdl/sdl_library.h"

#include <atomic>
#include <mutex>

#include "platform/core/shared_library.h"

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
  std::string why;
  void* lib = openSharedLibrary("libSDL2-2.0.so.0", true, why);
  if (!lib) {
    l.error = "SDL2 could not be loaded: " + why;
    return l;
  }
#define CARGORUN_SDL_LOOKUP(name)                   \
  if (!lookUpSymbol(lib, #name, l.api.name, why)) { \
    l.error = "SDL2 could not be used: " + why;     \
    return l;                                       \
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
  // gLoaded is set, so open() has already run: this returns the table, or null if that load
  // failed.
  return load();
}

}  // namespace eng::sdl
