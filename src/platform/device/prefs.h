#pragma once
// The persistent key-value store of ints ("openedLevels"). One JSON object of
// key -> integer in <data dir>/prefs.json. Saves are atomic and durable; a
// broken file is logged, kept aside as prefs.json.corrupt and read as empty; a
// failed save keeps the old file and logs. Never throws.
#include <filesystem>
#include <map>
#include <string>

namespace eng {

class PrefStore {
 public:
  explicit PrefStore(std::filesystem::path file);
  int getInt(const std::string& key, int fallback = 0) const;
  bool hasKey(const std::string& key) const;
  void setInt(const std::string& key, int value);  // in memory until save()
  bool save();                                      // false (and logged) when it failed
  void deleteAll();                                 // removes every entry and the file's contents
  const std::filesystem::path& file() const { return file_; }

 private:
  void load();
  std::filesystem::path file_;
  std::map<std::string, int> values_;
};

}  // namespace eng
