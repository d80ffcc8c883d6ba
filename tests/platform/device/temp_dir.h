/*
 * Ties a scratch folder's life to a scope, and reads and writes whole files as strings.
 */
#pragma once
// A fresh folder under $TMPDIR per test, removed afterwards.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

struct TempDir {
  std::filesystem::path path;
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "cargorun-XXXXXX").string();
    // mkdtemp fills in the X's in place, so it needs a writable buffer.
    path = mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    // remove_all can't empty a folder its owner can't write to; ec keeps errors from throwing out
    // of the destructor.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path, ec);
  }
  std::filesystem::path operator/(const std::string& name) const { return path / name; }
};

// A file that can't be opened reads as "".
inline std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void writeFile(const std::filesystem::path& p, const std::string& text) {
  // The temporary stream closes as this statement ends, so a following read sees the text.
  std::ofstream(p, std::ios::binary) << text;
}
