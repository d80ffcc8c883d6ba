// Mesa's llvmpipe keeps JIT and driver allocations until exit, and closing
// the last display unloads it, which turns them into anonymous "leaks" the
// program cannot fix. Pin the driver, and tell the leak checker to pass over
// what it still holds. The hooks are read only by sanitizer runtimes.
#include "gl_driver_leaks.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libLLVM\n"
         "leak:libgallium\n"
         "leak:swrast_dri\n"
         "leak:libEGL_mesa\n"
         "leak:libglapi\n";
}

void pinGlDriver() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        const char* n = info->dlpi_name;
        if (n && *n && (std::strstr(n, "dri") || std::strstr(n, "gallium") || std::strstr(n, "LLVM") ||
                        std::strstr(n, "EGL_mesa") || std::strstr(n, "glapi")))
          dlopen(n, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
}
