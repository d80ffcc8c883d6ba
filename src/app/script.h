#pragma once
// The input script of --script: JSON lines, one action per line, each applied
// at the start of its frame (frame 1 is the first):
//   {"frame": 2, "press": "1"}       click (down and up) on the control named "1"
//   {"frame": 60, "down": "b_gas"}   pointer down on a control (held)
//   {"frame": 600, "up": "b_gas"}    pointer up on it
//   {"frame": 700, "key": "Q"}       the key goes down this frame, up the next
//   {"frame": 710, "axis": "Horizontal", "value": 1.0}  held until changed
//   {"frame": 800, "capture": "drive"}  a screenshot of this frame as it is
//                                    (screenshots/drive, windowed runs only)
//   {"frame": 900, "quit": true}     end the run
// Blank lines are skipped. Frames never go back, so the file reads in the
// order it plays.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/scene.h"

namespace app {

struct ScriptAction {
  enum class Kind { Press, Down, Up, Key, Axis, Capture, Quit };
  uint64_t frame = 0;
  Kind kind = Kind::Quit;
  std::string name;  // control, key, axis or screenshot name
  float value = 0;   // axis value, -1..1
  int line = 0;
};

struct ScriptParse {
  std::vector<ScriptAction> actions;
  // "<file>:<line>: <reason>"; empty when the script is sound.
  std::string error;
};

ScriptParse parseScript(std::string_view text, const std::string& fileName);
// The largest script read: about 300k actions.
inline constexpr std::size_t kScriptMaxBytes = 16 * 1024 * 1024;
// Only a regular file under the cap; anything else is an error naming the file.
ScriptParse loadScript(const std::filesystem::path& file);

// Replays actions into the scene's Input and UiSystem services.
class ScriptPlayer {
 public:
  explicit ScriptPlayer(std::vector<ScriptAction> actions = {});
  // Call before the scene runs frame `frame`; applies that frame's actions
  // (and releases the keys pressed the frame before). true once a quit is due.
  bool beginFrame(eng::Scene& scene, uint64_t frame);
  bool finished() const { return next_ >= actions_.size(); }

 private:
  void apply(eng::Scene& scene, const ScriptAction& a);
  std::vector<ScriptAction> actions_;
  size_t next_ = 0;
  std::vector<std::string> keysToRelease_;
};

}  // namespace app
