#include "platform/device/prefs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>
#include <utility>

#include "platform/core/log.h"

namespace eng {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

PrefWriteLimit& writeLimit() {
  static PrefWriteLimit limit;
  return limit;
}

std::string errnoText(int e) { return std::strerror(e); }

// Writes everything or fails with errno set; the test seam may cut it short
// the way a full disk would.
bool writeAll(int fd, const std::string& data) {
  size_t allowed = data.size();
  if (writeLimit()) allowed = std::min(allowed, writeLimit()(data.size()));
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

}  // namespace

void setPrefWriteLimitForTests(PrefWriteLimit limit) { writeLimit() = std::move(limit); }

PrefStore::PrefStore(std::filesystem::path file) : file_(std::move(file)) { load(); }

int PrefStore::getInt(const std::string& key, int fallback) const {
  auto it = values_.find(key);
  return it == values_.end() ? fallback : it->second;
}

bool PrefStore::hasKey(const std::string& key) const { return values_.count(key) != 0; }

void PrefStore::setInt(const std::string& key, int value) { values_[key] = value; }

void PrefStore::load() {
  values_.clear();
  std::error_code ec;
  if (!fs::exists(file_, ec)) return;

  std::string problem;
  std::string text;
  {
    std::ifstream in(file_, std::ios::binary);
    if (!in) {
      problem = "cannot be read";
    } else {
      std::ostringstream ss;
      ss << in.rdbuf();
      text = ss.str();
    }
  }
  std::map<std::string, int> parsed;
  if (problem.empty()) {
    json j = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
      problem = "is empty";
    } else if (j.is_discarded()) {
      problem = "is not valid JSON";
    } else if (!j.is_object()) {
      problem = "is not a JSON object";
    } else {
      for (auto& [key, value] : j.items()) {
        bool isInt = value.is_number_integer();
        if (isInt && value.is_number_unsigned()) isInt = value.get<uint64_t>() <= INT_MAX;
        if (isInt && !value.is_number_unsigned()) {
          auto v = value.get<int64_t>();
          isInt = v >= INT_MIN && v <= INT_MAX;
        }
        if (!isInt) {
          problem = "has a value for \"" + key + "\" that is not a 32-bit integer";
          break;
        }
        parsed[key] = value.get<int>();
      }
    }
  }
  if (problem.empty()) {
    values_ = std::move(parsed);
    return;
  }

  fs::path aside = file_;
  aside += ".corrupt";
  fs::rename(file_, aside, ec);
  devlog::write(
      "prefs: " + file_.string() + " " + problem + "; " +
      (ec ? "could not move it aside (" + ec.message() + ")" : "kept aside as " + aside.string()) +
      "; starting empty");
}

bool PrefStore::save() {
  json j = json::object();
  for (auto& [k, v] : values_) j[k] = v;
  const std::string data = j.dump() + "\n";

  const fs::path dir = file_.parent_path();
  std::error_code ec;
  if (!dir.empty()) fs::create_directories(dir, ec);

  fs::path tmp = file_;
  tmp += ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    devlog::write("prefs: cannot save " + file_.string() + ": " + errnoText(errno) +
                  "; the previous file is kept");
    return false;
  }
  bool ok = writeAll(fd, data);
  int err = errno;
  if (ok && ::fsync(fd) != 0) {
    ok = false;
    err = errno;
  }
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && ::rename(tmp.c_str(), file_.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    devlog::write("prefs: cannot save " + file_.string() + ": " + errnoText(err) +
                  "; the previous file is kept");
    return false;
  }
  syncDir(dir);
  return true;
}

void PrefStore::deleteAll() {
  values_.clear();
  save();
}

}  // namespace eng
