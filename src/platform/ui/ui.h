#pragma once
// UI widgets as components. Layout is against a 1280x720 reference canvas,
// scaled to the real screen (headless: a virtual 1280x720 screen), so scripted
// presses work the same with and without a window. UiSystem (ui_system.h)
// lays them out, routes the pointer and advances fades.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/math.h"
// Text is UTF-8; decodeUtf8 turns it into code points.
#include "platform/core/utf8.h"

namespace eng {

// Placement of a UI object inside its parent's rectangle (or the canvas).
// anchorMin/anchorMax are fractions of the parent (0,0 = bottom left);
// offsetMin/offsetMax are reference pixels (y up) added to the anchored
// corners, multiplied by the canvas scale. Anchors follow the real screen,
// offsets keep their reference proportions: a box anchored at (1,0) with
// offsets (-200,20)..(-20,200) hugs the bottom-right corner on any screen.
class RectTransform final : public Component {
 public:
  Vec2 anchorMin{0.5f, 0.5f}, anchorMax{0.5f, 0.5f};
  Vec2 offsetMin{-50, -50}, offsetMax{50, 50};
  // Where the object goes on a narrow (portrait) canvas, in the portrait
  // reference's pixels (UiSystem::kNarrowRefWidth x kNarrowRefHeight). Unset:
  // the placement above serves both, offsets scaled by the narrow scale.
  struct Placement {
    Vec2 anchorMin, anchorMax, offsetMin, offsetMax;
  };
  std::optional<Placement> narrow;
  // Draw order among siblings: later (higher) draws on top and wins hits.
  // Equal orders keep creation order.
  int order = 0;
  // Convenience: a fixed-size box of `size` whose pivot sits at `anchor` + `pos`.
  void place(Vec2 anchor, Vec2 pos, Vec2 size, Vec2 pivot = {0.5f, 0.5f});
  void stretch(Vec2 aMin, Vec2 aMax, Vec2 oMin = {}, Vec2 oMax = {});
  // place() for the narrow canvas.
  void placeNarrow(Vec2 anchor, Vec2 pos, Vec2 size, Vec2 pivot = {0.5f, 0.5f});
};

// Anything with a colour that can fade.
class Graphic : public Component {
 public:
  Color color{1, 1, 1, 1};
  // Alpha fade to `target` over `seconds` of scaled time, linear; starts from
  // the current alpha. A new fade replaces a running one. The fade moves
  // color.a itself, so setting the colour mid-fade makes the rest of the fade
  // run from the new alpha and still end on time. seconds <= 0 sets it at once.
  // Fades advance in the late-update phase of UiSystem, also on hidden objects
  // (a popup closed mid-fade does not resume a stale fade when shown again).
  void fadeAlpha(float target, float seconds);
  bool fading() const { return fadeLeft_ > 0; }
  // Advanced by the UI system once per frame with the frame's scaled step.
  void advanceFade(float scaledDt);
  // Catches pointer presses (else they fall through to what is below).
  bool raycastTarget = true;

 private:
  friend class UiSystem;
  float fadeTo_ = 0, fadeLeft_ = 0;
  bool fadeQueued_ = false;  // in UiSystem's list of running fades
};

class Image final : public Graphic {
 public:
  // Named sprite from the UI atlas ("" = plain colour).
  std::string sprite;
};

class Text final : public Graphic {
 public:
  std::string text;     // UTF-8
  float fontSize = 28;  // reference pixels
  enum class Align { Left, Center, Right } align = Align::Center;
  // A dark rim around every glyph keeps a light text readable on snow or a
  // white panel; its alpha follows the text's own (a fading text takes it
  // along). Alpha 0: no rim.
  Color outline{0.04f, 0.05f, 0.08f, 0.85f};
};

// Press response, pressed/released/clicked events. A button with its press
// response off ignores the pointer and looks disabled; a switched-off
// component (setEnabled(false)) behaves the same.
class Button final : public Component {
 public:
  bool interactable = true;
  std::function<void()> onPress;    // pointer went down on it
  std::function<void()> onRelease;  // pointer that went down on it went up (anywhere)
  std::function<void()> onClick;    // went up over it after going down on it
  bool held() const { return pointers_ > 0; }
  // Takes presses now: interactable and enabled.
  bool responds() const { return interactable && enabled(); }

 private:
  friend class UiSystem;
  int pointers_ = 0;
};

}  // namespace eng
