#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "platform/core/log.h"
#include "platform/device/os_services.h"
#include "platform/device/system_device.h"
#include "platform/sdl/sdl_library.h"

namespace eng {

std::vector<NetInterface> systemInterfaces() {
  std::vector<NetInterface> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  // getifaddrs lists one entry per address (plus one per link), so merge by name.
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    NetInterface* entry = nullptr;
    for (auto& e : out)
      if (e.name == a->ifa_name) entry = &e;
    if (!entry) {
      out.push_back({a->ifa_name});
      entry = &out.back();
    }
    entry->up = entry->up || (a->ifa_flags & IFF_UP);
    entry->loopback = entry->loopback || (a->ifa_flags & IFF_LOOPBACK);
    if (a->ifa_addr && (a->ifa_addr->sa_family == AF_INET || a->ifa_addr->sa_family == AF_INET6))
      entry->hasAddress = true;
  }
  freeifaddrs(list);
  return out;
}

Reachability osReachability() { return reachabilityOf(systemInterfaces()); }

bool osOpenUrl(const std::string& url) {
  // SDL starts the desktop's opener by argv (fork and exec), never a shell.
  std::string error;
  const sdl::Api* api = sdl::load(&error);
  if (!api) {
    devlog::write("open URL: " + error);
    return false;
  }
  if (api->SDL_OpenURL(url.c_str()) != 0) {
    devlog::write(std::string("SDL_OpenURL: ") + api->SDL_GetError());
    return false;
  }
  return true;
}

void persistDataFiles() {}

}  // namespace eng
