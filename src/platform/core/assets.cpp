/*
 * Holds the single assets folder and resolves relative paths against it.
 */
#include "platform/core/assets.h"

#include <utility>

#include "platform/core/log.h"

namespace eng {
namespace {

std::filesystem::path& dir() {
  // Built on the first call, so static initialisers in other files can already use it.
  static std::filesystem::path d;
  return d;
}

}  // namespace

void setAssetsDir(std::filesystem::path d) { dir() = std::move(d); }

const std::filesystem::path& assetsDir() { return dir(); }

std::filesystem::path assetPath(const std::filesystem::path& relative) {
  if (dir().empty()) {
    devlog::write("assets: no assets folder was set; " + relative.string() + " is not read");
    return {};
  }
  return dir() / relative;
}

}  // namespace eng
