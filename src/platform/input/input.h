#pragma once
// Keys, virtual axes and buttons, as a frame sees them. Backends (SDL events,
// an input script) feed it; the frame's input phase snapshots it.
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/core/scene.h"

namespace eng {

// Keys by SDL key name ("Q", "1", "Keypad 1", "L", "Space", "Left", "Escape", ...).
class Input : public SceneSystem {
 public:
  static Input& install(Scene& s);

  // Queries for the current frame.
  bool keyDown(std::string_view key) const;  // went down this frame
  bool key(std::string_view key) const;      // held
  bool keyUp(std::string_view key) const;    // went up this frame
  float axis(std::string_view name) const;   // "Horizontal", "Vertical": -1..1
  bool buttonDown(std::string_view name) const;  // "Jump": went down this frame

  // Feeding, between frames.
  void pressKey(std::string_view key);
  void releaseKey(std::string_view key);
  void setAxisOverride(std::string_view name, float value);  // script: holds until changed

  void onInput(Scene&) override;
};

}  // namespace eng
