#pragma once
// Screen capture into <data dir>/screenshots/. A request waits for the frame's
// pixels: the renderer asks takeRequests() after drawing and hands the pixels
// to writePng. Without a renderer (headless) each request is logged and no
// file is written.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/device/screen_capture.h"

namespace eng {

// <dataDir>/screenshots/<name>, exactly as named (PNG bytes). A name that
// is empty or holds a path separator or ".." is refused (empty path).
std::filesystem::path screenshotPath(const std::filesystem::path& dataDir, const std::string& name);

// RGBA8 rows, bottom row first when bottomUp (GL's order). false and a log
// line when the file cannot be written.
bool writePng(const std::filesystem::path& file, int width, int height, const uint8_t* rgba,
              bool bottomUp);

class FileScreenCapture : public ScreenCapture {
 public:
  FileScreenCapture(std::filesystem::path dataDir, bool hasRenderer);
  void capture(const std::string& fileName) override;
  // Paths requested since the last call, in order (screenshots/ created).
  std::vector<std::filesystem::path> takeRequests();
  bool hasRequests() const { return !pending_.empty(); }
  void setHasRenderer(bool on) { hasRenderer_ = on; }

 private:
  std::filesystem::path dataDir_;
  bool hasRenderer_;
  std::vector<std::filesystem::path> pending_;
};

}  // namespace eng
