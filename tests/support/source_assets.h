#pragma once
// Tests read the source tree's assets, handed to the engine as the app hands
// it the folder it found, so a test binary runs from any directory.
#include <string>

#include "platform/core/assets.h"

namespace support {

// Sets the engine's assets folder; returns it for options that take it too.
inline std::string useSourceAssets() {
  const std::string dir = CARGORUN_SOURCE_DIR "/assets";
  eng::setAssetsDir(dir);
  return dir;
}

}  // namespace support
