#pragma once
// The persistent key-value store of ints ("openedLevels"). One JSON object of
// key -> integer in <data dir>/prefs.json. Saves are atomic and durable; a
// broken file is logged, kept aside as prefs.json.corrupt and read as empty; a
// failed save keeps the old file and logs. Never throws.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace eng {

class PrefStore {
 public:
  explicit PrefStore(std::filesystem::path file);
  int getInt(const std::string& key, int fallback = 0) const;
  bool hasKey(const std::string& key) const;
  void setInt(const std::string& key, int value);  // in memory until save()
  bool save();                                     // false (and logged) when it failed
  void deleteAll();                                // removes every entry and the file's contents
  const std::filesystem::path& file() const { return file_; }

 private:
  void load();
  std::filesystem::path file_;
  std::map<std::string, int> values_;
};

// Fault seam for tests: given a save's size in bytes, returns how many of them
// reach the disk before the write fails as on a full disk. Empty: no fault.
using PrefWriteLimit = std::function<size_t(size_t total)>;
void setPrefWriteLimitForTests(PrefWriteLimit limit);

}  // namespace eng
