#pragma once
// The development log: plain lines for developers, never shown to the player.
// Lines go to stderr and to any extra sinks (a --log file, a test's capture).
// Control characters in a line are escaped (see escapeControls) before any sink sees it.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace eng::devlog {

void write(std::string_view line);
// Returns an id for removeSink.
int addSink(std::function<void(std::string_view)> sink);
void removeSink(int id);
void setStderr(bool on);

// Collects lines while alive; for tests.
class Capture {
 public:
  Capture();
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  const std::vector<std::string>& lines() const { return lines_; }
  bool contains(std::string_view needle) const;
  void clear() { lines_.clear(); }

 private:
  int id_;
  std::vector<std::string> lines_;
};

}  // namespace eng::devlog
