/*
 * Queues screenshot paths and later writes pixels to them as PNG. capture() turns a name into a
 * path, makes the folder and queues the path; takeRequests() hands the queue over, and writePng()
 * encodes the whole image in memory before writeNewFile() touches the disk. Refused names and
 * failed writes end in a log line.
 */
#include "platform/device/file_screen_capture.h"

#include <fcntl.h>
#include <stb_image_write.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "platform/core/log.h"

namespace eng {

namespace {
// Written to a file of its own (O_EXCL|O_NOFOLLOW) and renamed over the name:
// a symlink planted under the name is replaced, never written through.
std::string writeNewFile(const std::filesystem::path& file, const std::string& bytes) {
  // The process id keeps two running processes apart, the counter two writes within one. O_EXCL
  // would fail on a name already taken.
  static unsigned counter = 0;
  std::filesystem::path tmp = file;
  tmp += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return std::strerror(errno);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A short write is not an error: the loop goes on from done, and only a failed or empty write
    // leaves it early.
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // Saved before close(), which may overwrite errno.
  const int e = errno;
  const bool closed = ::close(fd) == 0;
  // The order matters: rename runs only once all bytes are written and the close succeeded, so a
  // failed write leaves an earlier file under that name untouched.
  if (done < bytes.size() || !closed || ::rename(tmp.c_str(), file.c_str()) != 0) {
    // Read before unlink() can change errno. A short write reports the saved value, otherwise the
    // error is that of close or rename.
    const int err = done < bytes.size() ? e : errno;
    ::unlink(tmp.c_str());
    return std::strerror(err);
  }
  return {};
}
}  // namespace

std::filesystem::path screenshotPath(const std::filesystem::path& dataDir,
                                     const std::string& name) {
  // "." would name the folder itself. The ".." test looks anywhere in the name, so "a..b" is
  // refused as well.
  if (name.empty() || name == "." || name.find('/') != std::string::npos ||
      name.find('\\') != std::string::npos || name.find("..") != std::string::npos ||
      name.find('\0') != std::string::npos)
    return {};
  // The game names its captures ("ScreenShot1"); the name is kept as given,
  // with no extension added, and the bytes are PNG.
  return dataDir / "screenshots" / name;
}

bool writePng(const std::filesystem::path& file, int width, int height, const uint8_t* rgba,
              bool bottomUp) {
  if (width <= 0 || height <= 0 || !rgba) {
    devlog::write("screenshot: no pixels for " + file.string());
    return false;
  }
  const size_t stride = static_cast<size_t>(width) * 4;
  std::vector<uint8_t> flipped;
  const uint8_t* rows = rgba;
  if (bottomUp) {
    flipped.resize(stride * static_cast<size_t>(height));
    // With a height of 3, output row 0 is copied from input row 2, row 1 from row 1 and row 2 from
    // row 0.
    for (int y = 0; y < height; ++y)
      std::memcpy(flipped.data() + stride * y, rgba + stride * (height - 1 - y), stride);
    rows = flipped.data();
  }
  std::string png;
  int ok = stbi_write_png_to_func(
      [](void* out, void* data, int size) {
        // Appends, because the encoder may hand over its output in several pieces.
        static_cast<std::string*>(out)->append(static_cast<const char*>(data),
                                               static_cast<size_t>(size));
      },
      &png, width, height, 4, rows, static_cast<int>(stride));
  std::string why = ok ? writeNewFile(file, png) : "cannot encode";
  if (!why.empty()) devlog::write("screenshot: cannot write " + file.string() + ": " + why);
  return why.empty();
}

FileScreenCapture::FileScreenCapture(std::filesystem::path dataDir, bool hasRenderer)
    : dataDir_(std::move(dataDir)), hasRenderer_(hasRenderer) {}

void FileScreenCapture::capture(const std::string& fileName) {
  auto path = screenshotPath(dataDir_, fileName);
  if (path.empty()) {
    devlog::write("screenshot: refused file name \"" + fileName + "\"");
    return;
  }
  if (!hasRenderer_) {
    devlog::write("screenshot: no renderer, " + path.string() + " not written");
    return;
  }
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  // The folder is the game's own: one that is a symlink was put there.
  struct stat st {};
  // lstat does not follow a link, so a symlink to a directory fails S_ISDIR here, though
  // create_directories accepts it.
  if (!ec && (::lstat(path.parent_path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
    ec = std::make_error_code(std::errc::not_a_directory);
  if (ec) {
    devlog::write("screenshot: cannot create " + path.parent_path().string() + ": " + ec.message());
    return;
  }
  // Queued only after every check has passed, so each path handed out had its folder in place at
  // this point.
  pending_.push_back(std::move(path));
}

std::vector<std::filesystem::path> FileScreenCapture::takeRequests() {
  // Leaves the queue empty, so a request is handed out once.
  return std::exchange(pending_, {});
}

}  // namespace eng
