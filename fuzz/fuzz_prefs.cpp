// Any bytes as the stored prefs.json: the store reads it, or keeps it aside
// untouched with only its integer values kept, never crashes; what it read
// survives a save.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/core/log.h"
#include "platform/device/prefs.h"

namespace fs = std::filesystem;

namespace {

const fs::path& dir() {
  static const fs::path d = [] {
    std::string t = (fs::temp_directory_path() / "fuzz-prefs-XXXXXX").string();
    if (!::mkdtemp(t.data())) std::abort();
    eng::devlog::setStderr(false);
    return fs::path(t);
  }();
  return d;
}

std::string read(const fs::path& f) {
  std::ifstream in(f, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const fs::path file = dir() / "prefs.json";
  const fs::path aside = dir() / "prefs.json.corrupt";
  std::error_code ec;
  fs::remove(aside, ec);
  fs::remove(dir() / "prefs.json.corrupt.1", ec);
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  eng::PrefStore p(file);
  if (fs::exists(aside)) {
    // Refused: kept aside byte for byte. What still read as integers stays in
    // the store and reads back cleanly; with nothing readable it is gone.
    if (read(aside) != bytes) std::abort();
    if (fs::exists(file)) {
      eng::PrefStore again(file);
      if (again.getInt("openedLevels", -7) != p.getInt("openedLevels", -7)) std::abort();
      if (fs::exists(dir() / "prefs.json.corrupt.1")) std::abort();
    } else if (p.hasKey("openedLevels")) {
      std::abort();
    }
    return 0;
  }
  // Accepted: the values come back the same after a save and a fresh read.
  const int opened = p.getInt("openedLevels", -7);
  if (!p.save()) std::abort();
  eng::PrefStore again(file);
  if (again.getInt("openedLevels", -7) != opened || fs::exists(aside)) std::abort();
  return 0;
}
