#pragma once
// Files for tests: a fresh folder of their own, whole-file reads and writes,
// the stored progress a run starts from.
#include <filesystem>
#include <string>

namespace support {

// A fresh folder under $TMPDIR, named "cargorun-<name>-XXXXXX" so parallel
// runs never share one; removed with everything in it (even a read-only
// tree) when it goes.
class TempDir {
 public:
  explicit TempDir(const std::string& name = "test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  std::string str() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

// "" when the file cannot be read.
std::string readText(const std::filesystem::path& file);
// The last line of a program's output (trailing newlines ignored).
std::string lastLine(const std::string& output);
// Returns the path written.
std::filesystem::path writeText(const std::filesystem::path& file, const std::string& text);

// Stores the progress a run starts from, as the game stores it; false when
// the save failed.
bool storeOpenedLevels(const std::filesystem::path& dataDir, int opened);

}  // namespace support
