// The browser's side of the device. getifaddrs sees no network in a browser,
// so reachability is the page's navigator.onLine; the data dir is an
// IndexedDB mount (web/pre.js) copied out after each write.
#include <emscripten.h>

#include "platform/device/os_services.h"
#include "platform/device/system_device.h"

namespace eng {

std::vector<NetInterface> systemInterfaces() { return {}; }

Reachability osReachability() {
  const int online = EM_ASM_INT({ return navigator.onLine ? 1 : 0; });
  return online ? Reachability::ViaLocalArea : Reachability::NotReachable;
}

bool osOpenUrl(const std::string& url) {
  // noopener: the opened page gets no handle back to the game's.
  EM_ASM({ window.open(UTF8ToString($0), '_blank', 'noopener'); }, url.c_str());
  return true;
}

void persistDataFiles() {
  EM_ASM({
    if (Module.persistData) Module.persistData();
  });
}

}  // namespace eng
