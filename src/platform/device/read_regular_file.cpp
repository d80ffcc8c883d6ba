/*
 * Returns a file's whole contents, or a reason it was not taken. The path is opened once and each
 * later check and read uses that descriptor, so the file that was checked is the file that is read
 * even if the path is replaced meanwhile. Failures are built by one helper, which leaves the
 * status at its default of Refused; only a missing file is then changed to NotFound.
 */
#include "platform/device/read_regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace eng {
namespace {

RegularFileRead refused(const std::filesystem::path& file, const std::string& why) {
  RegularFileRead r;
  r.reason = why;
  r.error = file.string() + ": " + why;
  return r;
}

// Picks the largest unit that divides the count evenly, so nothing is rounded: 65536 gives "64
// KiB", 1500 gives "1500 bytes".
std::string sizeText(std::size_t bytes) {
  if (bytes % (1024 * 1024) == 0) return std::to_string(bytes / (1024 * 1024)) + " MiB";
  if (bytes % 1024 == 0) return std::to_string(bytes / 1024) + " KiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

RegularFileRead readRegularFile(const std::filesystem::path& file, std::size_t maxBytes) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    // Saved first, because building the message can change errno before the ENOENT test.
    const int err = errno;
    RegularFileRead r = refused(file, std::string("cannot be read: ") + std::strerror(err));
    if (err == ENOENT) r.status = RegularFileRead::Status::NotFound;
    return r;
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0)
    return refused(file, std::string("cannot be read: ") + std::strerror(errno));
  if (S_ISDIR(st.st_mode)) return refused(file, "is a folder, not a file");
  if (!S_ISREG(st.st_mode)) return refused(file, "is not a regular file");
  const std::string tooBig = "is larger than " + sizeText(maxBytes) + ", the most taken";
  if (static_cast<unsigned long long>(st.st_size) > maxBytes) return refused(file, tooBig);

  RegularFileRead r;
  r.text.reserve(static_cast<std::size_t>(st.st_size));
  // The file may still grow while it is read: the cap holds for what is read.
  char buf[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return refused(file, std::string("cannot be read: ") + std::strerror(errno));
    }
    if (n == 0) break;
    // Tested before the append, so the text never passes the cap; a file of exactly maxBytes is
    // still taken.
    if (r.text.size() + static_cast<std::size_t>(n) > maxBytes) return refused(file, tooBig);
    r.text.append(buf, static_cast<std::size_t>(n));
  }
  r.status = RegularFileRead::Status::Ok;
  return r;
}

}  // namespace eng
