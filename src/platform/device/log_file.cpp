#include "platform/device/log_file.h"

#include <cerrno>
#include <cstring>

#include "platform/core/log.h"

namespace eng {

LogFile::~LogFile() { close(); }

bool LogFile::open(const std::filesystem::path& file, std::string* error) {
  close();
  f_ = std::fopen(file.c_str(), "w");
  if (!f_) {
    if (error) *error = "cannot write log file " + file.string() + ": " + std::strerror(errno);
    return false;
  }
  // A first line proves the file takes writes: /dev/full or a full disk
  // opens fine and fails only here, and the run should not go on unlogged.
  if (std::fputs("cargorun development log\n", f_) < 0 || std::fflush(f_) != 0) {
    if (error) *error = "cannot write log file " + file.string() + ": " + std::strerror(errno);
    std::fclose(f_);
    f_ = nullptr;
    return false;
  }
  sink_ = devlog::addSink(
      [f = f_, name = file.string(), failed = false](std::string_view line) mutable {
        std::fwrite(line.data(), 1, line.size(), f);
        std::fputc('\n', f);
        if (std::fflush(f) != 0 && !failed) {
          // Said once, on stderr: the log itself is what failed.
          failed = true;
          std::fprintf(stderr, "cargorun: cannot write log file %s: %s\n", name.c_str(),
                       std::strerror(errno));
        }
      });
  return true;
}

void LogFile::close() {
  if (!f_) return;
  devlog::removeSink(sink_);
  std::fclose(f_);
  f_ = nullptr;
}

}  // namespace eng
