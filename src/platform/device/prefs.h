#pragma once
// The persistent key-value store of ints ("openedLevels"). One JSON object of
// key -> integer in <data dir>/prefs.json, at most kMaxPrefsBytes.
//
// Several game processes may share one data dir. A save holds an advisory
// lock (flock on prefs.json.lock), re-reads the file and applies only this
// process's changes to it, then writes a temporary file of its own
// (O_EXCL|O_NOFOLLOW) and renames it over the store: a reader sees the old or
// the new file, never a part of one, and a value kept with raiseInt never
// goes down whatever another process saved meanwhile.
//
// A broken file is logged and kept aside under a name never used before
// (prefs.json.corrupt, prefs.json.corrupt.1, ...); values in it that still
// read as integers are kept. A failed save keeps the old file and logs.
// Never throws.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace eng {

inline constexpr size_t kMaxPrefsBytes = 1 << 20;

class PrefStore {
 public:
  explicit PrefStore(std::filesystem::path file);
  int getInt(const std::string& key, int fallback = 0) const;
  bool hasKey(const std::string& key) const;
  void setInt(const std::string& key, int value);  // in memory until save()
  // As setInt, but a save keeps the larger of this and the stored value.
  void raiseInt(const std::string& key, int value);
  bool save();       // false (and logged) when it failed
  void deleteAll();  // removes every entry and the file's contents
  const std::filesystem::path& file() const { return file_; }

 private:
  struct Change {
    std::string key;
    int value;
    bool raise;
  };
  void load();
  std::filesystem::path file_;
  std::map<std::string, int> values_;
  std::vector<Change> pending_;  // applied to the file's values at the next save
};

// The names the store uses next to its file (the file itself, its lock, its
// temporary and set-aside files): nothing else may write to them.
bool isPrefStoreFileName(const std::string& storeName, const std::string& name);

// Fault seam for tests: given a save's size in bytes, returns how many of them
// reach the disk before the write fails as on a full disk. Empty: no fault.
using PrefWriteLimit = std::function<size_t(size_t total)>;
void setPrefWriteLimitForTests(PrefWriteLimit limit);

}  // namespace eng
