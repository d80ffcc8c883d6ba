#pragma once
// Reads a whole file the game takes as input (scripts, settings, ads, levels).
// Only a regular file under a cap is read, and the open never blocks, so a
// FIFO, /dev/zero or a terminal given as a file is refused, not waited on.
#include <cstddef>
#include <filesystem>
#include <string>

namespace eng {

struct RegularFileRead {
  enum class Status { Ok, NotFound, Refused };
  Status status = Status::Refused;
  std::string text;    // the file's bytes when Ok
  std::string reason;  // why it was not read, unless Ok
  std::string error;   // "<file>: <reason>"
  bool ok() const { return status == Status::Ok; }
};

// maxBytes: the largest file taken; a bigger one is refused with the cap named.
RegularFileRead readRegularFile(const std::filesystem::path& file, std::size_t maxBytes);

}  // namespace eng
