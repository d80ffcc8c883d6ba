/*
 * Gives tests temporary folders that clean up after themselves, plus small helpers for whole-file
 * text and stored progress.
 */
#include "support/files.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "platform/device/prefs.h"

namespace fs = std::filesystem;

namespace support {

TempDir::TempDir(const std::string& name) {
  // mkdtemp needs the six X's at the end and overwrites them in place, so afterwards this string
  // is the real folder name.
  std::string tmpl = (fs::temp_directory_path() / ("cargorun-" + name + "-XXXXXX")).string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp " + tmpl);
  path_ = tmpl;
}

TempDir::~TempDir() {
  // Errors go into this code because a destructor must not throw.
  std::error_code ec;
  // A test may have taken the permissions away to make a save fail.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  // A folder gets its permissions back before the iterator steps into it, so locked subfolders can
  // be entered too.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it);
       it.increment(ec))
    if (it->is_directory(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

std::string readText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string lastLine(const std::string& output) {
  // For "a\nb\n\n" this finds the "b" at 2, the newline before it is at 1, and the result is "b".
  const size_t end = output.find_last_not_of('\n');
  if (end == std::string::npos) return "";
  const size_t start = output.rfind('\n', end);
  const size_t from = start == std::string::npos ? 0 : start + 1;
  return output.substr(from, end + 1 - from);
}

fs::path writeText(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
  return file;
}

bool storeOpenedLevels(const fs::path& dataDir, int opened) {
  eng::PrefStore p(dataDir / "prefs.json");
  p.setInt("openedLevels", opened);
  return p.save();
}

}  // namespace support
