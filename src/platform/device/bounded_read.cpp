/*
 * Reads a file into memory through one descriptor: open, check type and size, then read to the
 * end. The size fstat reports only picks the first buffer and refuses early; the count of bytes
 * really read decides at the end. Each exit after a successful open closes the descriptor.
 */
#include "platform/device/bounded_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace eng {

BoundedRead readBoundedFile(const std::filesystem::path& file, size_t maxBytes) {
  BoundedRead r;
  // O_NONBLOCK: opening a FIFO with no writer must not wait for one.
  int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    const int e = errno;
    r.status = e == ENOENT ? BoundedRead::Status::Missing : BoundedRead::Status::Error;
    r.error = "cannot read " + file.string() + ": " + std::strerror(e);
    return r;
  }
  struct stat st {};
  // Asked of the open descriptor, not the path, so the file checked is the file read even if the
  // name is pointed elsewhere meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    r.status = BoundedRead::Status::NotRegular;
    r.error = file.string() + " is not a regular file";
    return r;
  }
  const std::string tooLarge =
      file.string() + " is larger than the limit of " + std::to_string(maxBytes) + " bytes";
  if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
    ::close(fd);
    r.status = BoundedRead::Status::TooLarge;
    r.error = tooLarge;
    return r;
  }
  // The size may change while reading: never take more than the cap plus one.
  std::string text(static_cast<size_t>(st.st_size) + 1, '\0');
  size_t done = 0;
  for (;;) {
    // A full buffer means the file outgrew its reported size, since one byte was left spare. With
    // a cap of 100 and 11 bytes full, it grows to min(101, 4118) = 101; if that fills too, done is
    // 101 and the file counts as too large.
    if (done == text.size()) {
      if (text.size() > maxBytes) break;
      text.resize(std::min(maxBytes + 1, text.size() * 2 + 4096));
    }
    ssize_t n = ::read(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int e = errno;
      ::close(fd);
      r.status = BoundedRead::Status::Error;
      r.error = "cannot read " + file.string() + ": " + std::strerror(e);
      return r;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  if (done > maxBytes) {
    r.status = BoundedRead::Status::TooLarge;
    r.error = tooLarge;
    return r;
  }
  text.resize(done);
  r.text = std::move(text);
  r.status = BoundedRead::Status::Ok;
  return r;
}

}  // namespace eng
