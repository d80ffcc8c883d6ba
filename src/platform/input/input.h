#pragma once
// Keys, virtual axes and buttons, as a frame sees them. Backends (SDL events,
// an input script) feed it; the frame's input phase snapshots it.
//
// Events fed between two frames are applied in order at the next input
// phase, so a press and a release that arrive in one poll still make the key
// "went down" (and "went up") in that frame, and it counts as held for that
// one frame: a quick tap always does something. Key names are SDL key names
// and are matched without regard to ASCII case ("Q" == "q").
//
// Virtual axes, -1..1, raw (no smoothing):
//   "Horizontal"  Left/A = -1, Right/D = +1, else the gamepad left stick x
//   "Vertical"    Down/S = -1, Up/W = +1, else the gamepad left stick y (up +)
// Opposite keys held together cancel. A script's override wins over both and
// holds its value until changed or cleared.
// Virtual button "Jump": Space or the gamepad's A button ("Gamepad A").
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/core/math.h"
#include "platform/core/scene.h"

namespace eng {

// Keys by SDL key name ("Q", "1", "Keypad 1", "L", "Space", "Left", "Escape", ...).
// Gamepad buttons are keys named "Gamepad " + SDL's button name ("Gamepad A").
class Input : public SceneSystem {
 public:
  // Adds the system to the scene, or returns the one already there.
  static Input& install(Scene& s);

  // Queries for the current frame.
  bool keyDown(std::string_view key) const;  // went down this frame
  // Held. Most frames hold no key at all (always so for a bot or a replay):
  // then a question needs no folded copy of the name and no lookup.
  bool key(std::string_view key) const { return !noKeys() && keyLookup(key); }
  bool keyUp(std::string_view key) const;         // went up this frame
  float axis(std::string_view name) const;        // "Horizontal", "Vertical": -1..1
  static bool isAxisName(std::string_view name);  // one of those two, any case
  bool buttonDown(std::string_view name) const;   // "Jump": went down this frame
  bool button(std::string_view name) const;       // "Jump": held
  bool buttonUp(std::string_view name) const;     // "Jump": went up this frame
  bool focusLost() const { return focusLost_; }   // loseFocus() since the last frame

  // Feeding, between frames. A press of a key already held (key repeat) is
  // not a new press.
  void pressKey(std::string_view key);
  void releaseKey(std::string_view key);
  // Releases every held key (focus lost), so nothing stays down.
  void releaseAllKeys();
  // The player left: the window lost focus or was minimised, or the app went
  // to the background. Releases every key as releaseAllKeys does, and
  // focusLost() reads true in the next frame (and that frame only).
  void loseFocus();
  void setAxisOverride(std::string_view name, float value);  // script: holds until changed
  void clearAxisOverride(std::string_view name);
  // Gamepad left stick, each -1..1 with y up; a small dead zone reads as 0.
  // Set it to (0, 0) when the pad goes away.
  void setGamepadStick(Vec2 stick);
  static constexpr float kStickDeadZone = 0.15f;

  void onInput(Scene&) override;

 private:
  struct KeyEvent {
    std::string key;  // folded; empty with down false: release all
    bool down;
  };
  bool noKeys() const { return held_.empty() && down_.empty(); }
  bool keyLookup(std::string_view key) const;
  float keyAxis(std::string_view neg1, std::string_view neg2, std::string_view pos1,
                std::string_view pos2) const;

  std::vector<KeyEvent> pending_;
  bool focusLostPending_ = false, focusLost_ = false;
  std::unordered_set<std::string> held_, down_, up_;
  std::unordered_map<std::string, float> overrides_;
  Vec2 stickFed_, stick_;
};

}  // namespace eng
