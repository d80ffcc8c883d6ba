#include "platform/analytics/event_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <utility>

#include "platform/core/log.h"
#include "platform/device/read_regular_file.h"

namespace eng {

namespace {
#ifdef CARGORUN_NO_THREADS
constexpr bool kThreaded = false;
#else
constexpr bool kThreaded = true;
#endif
}  // namespace

std::unique_ptr<EventLog> EventLog::open(const Scene& scene, const std::filesystem::path& file,
                                         Mode mode, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = "cannot write events file " + file.string() + ": " + why;
    return nullptr;
  };
  // O_NONBLOCK: a FIFO in the file's place fails at once (no reader) instead
  // of holding start-up; writes block as usual once it is off again. The
  // appended file is the data dir's own: a symlink planted there is not
  // followed, and its last byte is read too, so that fd is opened for both.
  const int flags = O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK |
                    (mode == Mode::Append ? O_RDWR | O_APPEND | O_NOFOLLOW : O_WRONLY | O_TRUNC);
  const int fd = ::open(file.c_str(), flags, 0644);
  if (fd < 0) return fail(errno == ELOOP ? "it is a symlink" : std::strerror(errno));
  struct stat st {};
  bool endsMidLine = false;
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return fail(std::strerror(err));
  }
  if (mode == Mode::Append) {
    // The appended file is the data dir's own: only a regular one is taken.
    if (!S_ISREG(st.st_mode)) {
      ::close(fd);
      return fail("not a regular file");
    }
    // A crash can leave half a line; the first event of this run must not join it.
    char last = '\n';
    if (st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) != 1) last = '\n';
    endsMidLine = last != '\n';
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* f = ::fdopen(fd, mode == Mode::Append ? "a" : "w");
  if (!f) {
    const int err = errno;
    ::close(fd);
    return fail(std::strerror(err));
  }
  auto log = std::unique_ptr<EventLog>(new EventLog(scene, f, file));
  if (endsMidLine) {
    std::lock_guard lock(log->m_);
    log->queue_.push_back("\n");
  }
  return log;
}

std::vector<EventLine> EventLog::read(const std::filesystem::path& file, std::size_t* skipped) {
  std::vector<EventLine> out;
  if (skipped) *skipped = 0;
  const RegularFileRead r = readRegularFile(file, kReadMaxBytes);
  if (!r.ok()) return out;
  std::string_view text = r.text;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    // A last line without its newline was cut short by a crash: it counts as broken.
    const bool whole = end != std::string_view::npos;
    std::string_view line = text.substr(0, whole ? end : text.size());
    text.remove_prefix(whole ? end + 1 : text.size());
    if (line.empty()) continue;
    const auto j = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
    const bool ok = whole && j.is_object() && j.contains("frame") &&
                    j["frame"].is_number_unsigned() && j.contains("time") &&
                    j["time"].is_number() && j.contains("event") && j["event"].is_string();
    if (!ok) {
      if (skipped) ++*skipped;
      continue;
    }
    out.push_back(
        {j["frame"].get<uint64_t>(), j["time"].get<double>(), j["event"].get<std::string>()});
  }
  return out;
}

EventLog::EventLog(const Scene& scene, std::FILE* f, std::filesystem::path file)
    : scene_(scene), f_(f), file_(std::move(file)) {
  if (kThreaded) writer_ = std::thread([this] { run(); });
}

EventLog::~EventLog() {
  {
    std::lock_guard lock(m_);
    stop_ = true;
  }
  wake_.notify_one();
  if (writer_.joinable()) writer_.join();
  if (!kThreaded && !queue_.empty()) {
    if (int err = writeLines(queue_); err && !writeErrno_) writeErrno_ = err;
    queue_.clear();
  }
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
  if (!kThreaded) {
    if (int err = writeLines(queue_); err && !writeErrno_) writeErrno_ = err;
    queue_.clear();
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

int EventLog::writeLines(const std::deque<std::string>& lines) {
  int err = 0;
  for (auto& line : lines)
    if (std::fwrite(line.data(), 1, line.size(), f_) != line.size() && !err) err = errno;
  if (std::fflush(f_) != 0 && !err) err = errno;
  return err;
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
    const int err = writeLines(batch);
    lock.lock();
    if (err && !writeErrno_) writeErrno_ = err;
    busy_ = false;
    if (queue_.empty()) drained_.notify_all();
  }
}

}  // namespace eng
