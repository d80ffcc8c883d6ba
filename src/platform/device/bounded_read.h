#pragma once
// Reads a whole file the game did not make (prefs, settings, scripts, levels)
// without trusting it: only a regular file, at most a stated size, and an open
// that never waits (a FIFO or a device is refused, not read).
#include <cstddef>
#include <filesystem>
#include <string>

namespace eng {

struct BoundedRead {
  enum class Status { Ok, Missing, NotRegular, TooLarge, Error };
  Status status = Status::Error;
  std::string text;   // the bytes, when Ok
  std::string error;  // "<file> is not a regular file" etc., when not Ok
  bool ok() const { return status == Status::Ok; }
};

// Follows symlinks (a user may link a file in); the end of the chain must be
// a regular file of at most maxBytes bytes.
BoundedRead readBoundedFile(const std::filesystem::path& file, size_t maxBytes);

}  // namespace eng
