#include "platform/device/prefs.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/core/log.h"
#include "platform/device/os_services.h"
#include "platform/device/read_regular_file.h"

namespace eng {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// A save waits this long for another process's save before it gives up.
constexpr auto kLockWait = std::chrono::seconds(5);
// prefs.json.corrupt, then .corrupt.1 up to this: a broken file is never
// overwritten by the next one.
constexpr int kMaxAsideNames = 1000;

PrefWriteLimit& writeLimit() {
  static PrefWriteLimit limit;
  return limit;
}

std::string errnoText(int e) { return std::strerror(e); }

fs::path sibling(const fs::path& file, const std::string& suffix) {
  fs::path p = file;
  p += suffix;
  return p;
}

// Writes everything or fails with errno set; the test seam may cut it short
// the way a full disk would.
bool writeAll(int fd, const std::string& data, bool limited) {
  size_t allowed = data.size();
  if (limited && writeLimit()) allowed = std::min(allowed, writeLimit()(data.size()));
  size_t done = 0;
  while (done < allowed) {
    ssize_t n = ::write(fd, data.data() + done, allowed - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  if (done < data.size()) {
    errno = ENOSPC;
    return false;
  }
  return true;
}

// The rename is durable only once the folder's entry is on disk too.
void syncDir(const fs::path& dir) {
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The advisory lock every save (and every repair of a broken file) holds.
// The lock file is never followed through a symlink and never truncated.
class StoreLock {
 public:
  explicit StoreLock(const fs::path& file) {
    const fs::path lock = sibling(file, ".lock");
    const int flags = O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    fd_ = ::open(lock.c_str(), flags, 0644);
    // A symlink planted as the lock: no save ever locked through it (they
    // all refuse to follow one), so it can go and a real lock take its place.
    if (fd_ < 0 && errno == ELOOP && ::unlink(lock.c_str()) == 0)
      fd_ = ::open(lock.c_str(), flags | O_EXCL, 0644);
    if (fd_ < 0 && errno == EEXIST) fd_ = ::open(lock.c_str(), flags, 0644);
    if (fd_ < 0) {
      error_ = "cannot open " + lock.string() + ": " + errnoText(errno);
      return;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
      error_ = lock.string() + " is not a regular file";
      release();
      return;
    }
    const auto deadline = std::chrono::steady_clock::now() + kLockWait;
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK && errno != EINTR) {
        error_ = "cannot lock " + lock.string() + ": " + errnoText(errno);
        release();
        return;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        error_ = "another process holds " + lock.string();
        release();
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  ~StoreLock() { release(); }
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;
  bool ok() const { return fd_ >= 0; }
  const std::string& error() const { return error_; }

 private:
  // Closing the descriptor drops the lock.
  void release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_ = -1;
  std::string error_;
};

struct Parsed {
  std::map<std::string, int> values;
  std::string bytes;    // the file as read
  std::string problem;  // empty when the whole file is sound (or missing)
};

bool fitsInt(const json& value) {
  if (!value.is_number_integer()) return false;
  if (value.is_number_unsigned()) return value.get<uint64_t>() <= INT_MAX;
  auto v = value.get<int64_t>();
  return v >= INT_MIN && v <= INT_MAX;
}

Parsed readStore(const fs::path& file) {
  Parsed p;
  RegularFileRead r = readRegularFile(file, kMaxPrefsBytes);
  if (r.status == RegularFileRead::Status::NotFound) return p;
  if (!r.ok()) {
    p.problem = r.reason;
    return p;
  }
  p.bytes = std::move(r.text);
  json j = json::parse(p.bytes, nullptr, /*allow_exceptions=*/false);
  if (p.bytes.find_first_not_of(" \t\r\n") == std::string::npos) {
    p.problem = "is empty";
  } else if (j.is_discarded()) {
    p.problem = "is not valid JSON";
  } else if (!j.is_object()) {
    p.problem = "is not a JSON object";
  } else {
    std::string bad;
    for (auto& [key, value] : j.items()) {
      if (fitsInt(value)) {
        p.values[key] = value.get<int>();
      } else {
        bad += (bad.empty() ? "\"" : ", \"") + key + "\"";
      }
    }
    if (!bad.empty()) p.problem = "has a value that is not a 32-bit integer for " + bad;
  }
  return p;
}

// Moves the broken file (or, when `copy`, writes a copy of its bytes) to the
// first unused aside name. Neither follows a symlink nor replaces a file.
std::optional<fs::path> setAside(const fs::path& file, const std::string* copy, std::string* err) {
  for (int n = 0; n < kMaxAsideNames; ++n) {
    const fs::path aside = sibling(file, n == 0 ? ".corrupt" : ".corrupt." + std::to_string(n));
    if (copy) {
      int fd = ::open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
      if (fd < 0 && errno == EEXIST) continue;
      if (fd < 0) {
        *err = errnoText(errno);
        return std::nullopt;
      }
      bool ok = writeAll(fd, *copy, false) && ::fsync(fd) == 0;
      const int e = errno;
      ::close(fd);
      if (!ok) {
        ::unlink(aside.c_str());
        *err = errnoText(e);
        return std::nullopt;
      }
      return aside;
    }
#ifdef RENAME_NOREPLACE
    int r = ::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE);
#else
    // No renameat2 and no hard links (a browser's in-memory files), but one
    // thread: nothing can take the name between the look and the rename.
    struct stat seen {};
    errno = EEXIST;
    int r = ::lstat(aside.c_str(), &seen) == 0 ? -1 : ::rename(file.c_str(), aside.c_str());
#endif
    if (r != 0 && (errno == EINVAL || errno == ENOSYS)) {
      // A file system without RENAME_NOREPLACE: link() also refuses an existing name.
      r = ::link(file.c_str(), aside.c_str());
      if (r == 0) ::unlink(file.c_str());
    }
    if (r == 0) return aside;
    if (errno == EEXIST) continue;
    *err = errnoText(errno);
    return std::nullopt;
  }
  *err = "every name up to " +
         sibling(file, ".corrupt." + std::to_string(kMaxAsideNames - 1)).string() + " is taken";
  return std::nullopt;
}

// Temporary files left by a process killed mid-save. Only called under the
// lock, when no save can be in flight.
void removeStaleTemps(const fs::path& file) {
  std::error_code ec;
  const fs::path dir = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  const std::string prefix = file.filename().string() + ".tmp";
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.compare(0, prefix.size(), prefix) == 0) ::unlink(it->path().c_str());
  }
}

// A temporary file of this save's own, in the store's folder.
int createTemp(const fs::path& file, fs::path* tmp) {
  static std::mt19937_64 rng(std::random_device{}());
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char tag[64];
    std::snprintf(tag, sizeof tag, ".tmp-%d-%u-%016llx", static_cast<int>(::getpid()), ++counter,
                  static_cast<unsigned long long>(rng()));
    *tmp = sibling(file, tag);
    int fd = ::open(tmp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Under the lock: the whole file replaced by `values`. false with *err set.
bool writeStore(const fs::path& file, const std::map<std::string, int>& values, int* err) {
  json j = json::object();
  for (auto& [k, v] : values) j[k] = v;
  const std::string data = j.dump() + "\n";

  removeStaleTemps(file);
  fs::path tmp;
  int fd = createTemp(file, &tmp);
  if (fd < 0) {
    *err = errno;
    return false;
  }
  bool ok = writeAll(fd, data, true);
  *err = errno;
  if (ok && ::fsync(fd) != 0) {
    ok = false;
    *err = errno;
  }
  if (::close(fd) != 0 && ok) {
    ok = false;
    *err = errno;
  }
  // rename() replaces whatever has the store's name, a symlink included,
  // without following it.
  if (ok && ::rename(tmp.c_str(), file.c_str()) != 0) {
    ok = false;
    *err = errno;
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    return false;
  }
  syncDir(file.parent_path());
  return true;
}

// Under the lock: the file's values, a broken file set aside first (and its
// readable values written back, so the next start reads them cleanly).
std::map<std::string, int> readAndMend(const fs::path& file) {
  Parsed p = readStore(file);
  if (p.problem.empty()) return p.values;
  std::string why;
  std::string outcome;
  if (p.values.empty()) {
    auto aside = setAside(file, nullptr, &why);
    outcome = aside ? "kept aside as " + aside->string() + "; starting empty"
                    : "could not move it aside (" + why + "); starting empty";
  } else {
    auto aside = setAside(file, &p.bytes, &why);
    int err = 0;
    const bool rewritten = aside && writeStore(file, p.values, &err);
    outcome =
        (aside ? "a copy is kept as " + aside->string() : "could not keep a copy (" + why + ")") +
        "; the other " + std::to_string(p.values.size()) + " values are kept" +
        (aside && !rewritten ? " (not yet written back: " + errnoText(err) + ")" : "");
  }
  devlog::write("prefs: " + file.string() + " " + p.problem + "; " + outcome);
  return p.values;
}

void logSaveFailure(const fs::path& file, const std::string& why) {
  devlog::write("prefs: cannot save " + file.string() + ": " + why + "; the previous file is kept");
}

}  // namespace

void setPrefWriteLimitForTests(PrefWriteLimit limit) { writeLimit() = std::move(limit); }

bool isPrefStoreFileName(const std::string& storeName, const std::string& name) {
  return name == storeName || name.compare(0, storeName.size() + 1, storeName + ".") == 0;
}

PrefStore::PrefStore(std::filesystem::path file) : file_(std::move(file)) { load(); }

int PrefStore::getInt(const std::string& key, int fallback) const {
  auto it = values_.find(key);
  return it == values_.end() ? fallback : it->second;
}

bool PrefStore::hasKey(const std::string& key) const { return values_.count(key) != 0; }

void PrefStore::setInt(const std::string& key, int value) {
  values_[key] = value;
  pending_.push_back({key, value, false});
}

void PrefStore::raiseInt(const std::string& key, int value) {
  auto it = values_.find(key);
  values_[key] = it == values_.end() ? value : std::max(it->second, value);
  pending_.push_back({key, value, true});
}

void PrefStore::load() {
  values_.clear();
  pending_.clear();
  // A sound or missing file needs no lock: every save replaces it whole.
  Parsed p = readStore(file_);
  if (p.problem.empty()) {
    values_ = std::move(p.values);
    return;
  }
  StoreLock lock(file_);
  if (lock.ok()) {
    values_ = readAndMend(file_);
    return;
  }
  // Cannot repair it now (a read-only folder): use what reads, touch nothing.
  devlog::write("prefs: " + file_.string() + " " + p.problem + "; left as it is (" + lock.error() +
                ")");
  values_ = std::move(p.values);
}

bool PrefStore::save() {
  std::error_code ec;
  if (!file_.parent_path().empty()) fs::create_directories(file_.parent_path(), ec);
  StoreLock lock(file_);
  if (!lock.ok()) {
    logSaveFailure(file_, lock.error());
    return false;
  }
  std::map<std::string, int> merged = readAndMend(file_);
  for (const Change& c : pending_) {
    auto it = merged.find(c.key);
    if (c.raise && it != merged.end())
      it->second = std::max(it->second, c.value);
    else
      merged[c.key] = c.value;
  }
  int err = 0;
  if (!writeStore(file_, merged, &err)) {
    logSaveFailure(file_, errnoText(err));
    return false;
  }
  values_ = std::move(merged);
  pending_.clear();
  persistDataFiles();
  return true;
}

void PrefStore::deleteAll() {
  values_.clear();
  pending_.clear();
  std::error_code ec;
  if (!file_.parent_path().empty()) fs::create_directories(file_.parent_path(), ec);
  StoreLock lock(file_);
  int err = 0;
  if (!lock.ok())
    logSaveFailure(file_, lock.error());
  else if (!writeStore(file_, {}, &err))
    logSaveFailure(file_, errnoText(err));
  else
    persistDataFiles();
}

}  // namespace eng
