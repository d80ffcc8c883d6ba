#include "platform/analytics/event_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <utility>

#include "platform/core/log.h"

namespace eng {

std::unique_ptr<EventLog> EventLog::open(const Scene& scene, const std::filesystem::path& file,
                                         Mode mode, std::string* error) {
  std::FILE* f = nullptr;
  if (mode == Mode::Truncate) {
    f = std::fopen(file.c_str(), "w");
  } else {
    // The game's own file in the data dir: a symlink planted there is not
    // followed, and a FIFO or device there neither blocks nor is written.
    int fd = ::open(file.c_str(),
                    O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
      ::close(fd);
      fd = -1;
      errno = EINVAL;
    }
    if (fd >= 0 && !(f = ::fdopen(fd, "a"))) ::close(fd);
  }
  if (!f) {
    const int e = errno;
    if (error)
      *error = "cannot write events file " + file.string() + ": " +
               (e == ELOOP    ? "it is a symlink"
                : e == EINVAL ? "not a regular file"
                              : std::strerror(e));
    return nullptr;
  }
  return std::unique_ptr<EventLog>(new EventLog(scene, f, file));
}

EventLog::EventLog(const Scene& scene, std::FILE* f, std::filesystem::path file)
    : scene_(scene), f_(f), file_(std::move(file)), writer_([this] { run(); }) {}

EventLog::~EventLog() {
  {
    std::lock_guard lock(m_);
    stop_ = true;
  }
  wake_.notify_one();
  writer_.join();
  logWriteError();
  std::fclose(f_);
}

std::string EventLog::formatLine(uint64_t frame, double time, const std::string& eventText) {
  nlohmann::ordered_json j = {{"frame", frame}, {"time", time}, {"event", eventText}};
  // Broken UTF-8 in a text must not cost the event (or throw): replace it.
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

void EventLog::report(const std::string& eventText) {
  std::string line = formatLine(scene_.time().frameCount, scene_.time().time, eventText);
  {
    std::lock_guard lock(m_);
    queue_.push_back(std::move(line));
  }
  wake_.notify_one();
  logWriteError();
}

void EventLog::flush() {
  std::unique_lock lock(m_);
  drained_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void EventLog::logWriteError() {
  int err;
  {
    std::lock_guard lock(m_);
    err = writeErrno_;
    if (!err || writeErrorLogged_) return;
    writeErrorLogged_ = true;
  }
  // The dev log is main-thread only, so the writer leaves the message here.
  devlog::write("analytics: cannot write " + file_.string() + ": " + std::strerror(err));
}

void EventLog::run() {
  std::unique_lock lock(m_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
    if (queue_.empty() && stop_) break;
    std::deque<std::string> batch;
    batch.swap(queue_);
    busy_ = true;
    lock.unlock();
    int err = 0;
    for (auto& line : batch)
      if (std::fwrite(line.data(), 1, line.size(), f_) != line.size() && !err) err = errno;
    if (std::fflush(f_) != 0 && !err) err = errno;
    lock.lock();
    if (err && !writeErrno_) writeErrno_ = err;
    busy_ = false;
    if (queue_.empty()) drained_.notify_all();
  }
}

}  // namespace eng
