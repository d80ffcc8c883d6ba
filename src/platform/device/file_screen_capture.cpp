#include "platform/device/file_screen_capture.h"

#include <stb_image_write.h>

#include <cstring>
#include <system_error>
#include <utility>

#include "platform/core/log.h"

namespace eng {

std::filesystem::path screenshotPath(const std::filesystem::path& dataDir,
                                     const std::string& name) {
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
    for (int y = 0; y < height; ++y)
      std::memcpy(flipped.data() + stride * y, rgba + stride * (height - 1 - y), stride);
    rows = flipped.data();
  }
  int ok = stbi_write_png(file.c_str(), width, height, 4, rows, static_cast<int>(stride));
  if (!ok) devlog::write("screenshot: cannot write " + file.string());
  return ok != 0;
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
  if (ec) {
    devlog::write("screenshot: cannot create " + path.parent_path().string() + ": " + ec.message());
    return;
  }
  pending_.push_back(std::move(path));
}

std::vector<std::filesystem::path> FileScreenCapture::takeRequests() {
  return std::exchange(pending_, {});
}

}  // namespace eng
