#include "platform/analytics/event_log.h"

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <utility>

#include "platform/core/log.h"

namespace eng {

std::unique_ptr<EventLog> EventLog::open(const Scene& scene, const std::filesystem::path& file,
                                         Mode mode, std::string* error) {
  std::FILE* f = std::fopen(file.c_str(), mode == Mode::Append ? "a" : "w");
  if (!f) {
    if (error) *error = "cannot write events file " + file.string() + ": " + std::strerror(errno);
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
