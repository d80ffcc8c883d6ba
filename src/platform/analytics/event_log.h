#pragma once
// Analytics events as JSON lines, {"frame":…, "time":…, "event":"…"}, written
// by a background thread so a frame never waits for the disk. A build without
// threads (the browser's, where the file is in memory until synced) writes
// each line as it is reported. Every event
// reported before the log is destroyed (a normal exit) is in the file then.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/analytics/analytics.h"
#include "platform/core/scene.h"

namespace eng {

// One whole line of an events file.
struct EventLine {
  uint64_t frame = 0;
  double time = 0;
  std::string event;
};

class EventLog : public Analytics {
 public:
  // Truncate: a file the user named (followed as named). Append: the game's
  // own file in the data dir, which must be a regular file, not a symlink.
  enum class Mode { Truncate, Append };
  // Opens the file; nullptr (with *error set) when it cannot. frame and time
  // are read from `scene` when an event is reported.
  static std::unique_ptr<EventLog> open(const Scene& scene, const std::filesystem::path& file,
                                        Mode mode, std::string* error);
  ~EventLog() override;
  EventLog(const EventLog&) = delete;
  EventLog& operator=(const EventLog&) = delete;

  void report(const std::string& eventText) override;
  // Waits until every event reported so far is written and flushed.
  void flush();
  // The events of a file written by EventLog, in order. A broken line (half
  // of one left by a crash, or anything not an event) is skipped and counted
  // in *skipped; every whole one is kept. Empty when the file cannot be read.
  static std::vector<EventLine> read(const std::filesystem::path& file,
                                     std::size_t* skipped = nullptr);
  // The largest file read() takes.
  static constexpr std::size_t kReadMaxBytes = 256 * 1024 * 1024;
  // The line report() would queue now.
  static std::string formatLine(uint64_t frame, double time, const std::string& eventText);

 private:
  EventLog(const Scene& scene, std::FILE* f, std::filesystem::path file);
  void run();
  // Writes and flushes the lines; the first errno of a failure, else 0.
  int writeLines(const std::deque<std::string>& lines);
  void logWriteError();

  const Scene& scene_;
  std::FILE* f_;
  std::filesystem::path file_;
  std::mutex m_;
  std::condition_variable wake_, drained_;
  std::deque<std::string> queue_;
  bool busy_ = false, stop_ = false;
  int writeErrno_ = 0;  // set by the writer, logged by the main thread
  bool writeErrorLogged_ = false;
  std::thread writer_;
};

}  // namespace eng
