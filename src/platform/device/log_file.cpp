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
  sink_ = devlog::addSink([f = f_](std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), f);
    std::fputc('\n', f);
    std::fflush(f);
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
