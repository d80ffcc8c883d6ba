/*
 * Wraps dlopen and dlsym, handing back why a load failed as text.
 */
#include "platform/core/shared_library.h"

#include <dlfcn.h>

namespace eng {

void* openSharedLibrary(const char* soname, bool global, std::string& error) {
  // RTLD_NOW makes an unresolved function fail here, not at its first call.
  void* lib = dlopen(soname, RTLD_NOW | (global ? RTLD_GLOBAL : RTLD_LOCAL));
  if (!lib) {
    const char* why = dlerror();
    error = why ? why : "unknown reason";
  }
  return lib;
}

void* sharedLibrarySymbol(void* lib, const char* name) { return dlsym(lib, name); }

}  // namespace eng
