#pragma once
// --log FILE: the development log's lines also go to a file, each flushed as
// it is written so a crash loses nothing.
#include <cstdio>
#include <filesystem>
#include <string>

namespace eng {

class LogFile {
 public:
  LogFile() = default;
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;
  // Truncates the file and writes a first line. false (with *error set)
  // when it cannot be opened or does not take that line (a full disk).
  bool open(const std::filesystem::path& file, std::string* error);
  void close();

 private:
  std::FILE* f_ = nullptr;
  int sink_ = 0;
};

}  // namespace eng
