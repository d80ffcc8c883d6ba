#pragma once
// What the device asks of the platform it runs on, one .cpp per platform
// (chosen by CMake): the desktop's (os_services_desktop.cpp) or the
// browser's (os_services_web.cpp).
#include <string>

#include "platform/device/device.h"

namespace eng {

// Whether the network can be reached now.
Reachability osReachability();
// Opens the URL in the user's browser (a new tab in a browser build).
bool osOpenUrl(const std::string& url);
// Makes the data dir's files written so far outlast the app. The desktop's
// writes are durable when they return (prefs.cpp syncs them); a browser
// keeps files in memory until they are copied to its own storage.
void persistDataFiles();

}  // namespace eng
