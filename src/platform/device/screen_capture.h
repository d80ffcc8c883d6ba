#pragma once
// Screen capture to a named file: PNG data under <data dir>/screenshots/<name>.
#include <string>

namespace eng {

class ScreenCapture {
 public:
  virtual ~ScreenCapture() = default;
  // Requests a capture of the frame being drawn; the file is written when its
  // pixels exist (after the frame's render). Headless: logged, nothing written.
  virtual void capture(const std::string& fileName) = 0;
};

}  // namespace eng
