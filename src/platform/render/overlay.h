#pragma once
// The screen-space layer drawn over the 3D frame: sprites and texts, back to
// front, in screen pixels with a top-left origin. The renderer draws what it
// is handed and knows no widgets; the UI hands it over as the scene's Overlay
// service (UiSystem is one), so render never includes a UI header.
#include <string_view>
#include <vector>

#include "platform/core/math.h"

namespace eng {

class GameObject;

enum class TextAlign { Left, Center, Right };

struct OverlayItem {
  // Blank: a graphic with nothing of its own to draw (it still holds its place
  // in the order, so a camera view shown in its widget lands there).
  enum class Kind { Blank, Sprite, Text };
  Kind kind = Kind::Blank;
  // The widget it belongs to; a camera's viewportWidget names one.
  const GameObject* object = nullptr;
  Rect rect;
  Color color{1, 1, 1, 1};
  std::string_view sprite;  // Sprite: one of uiSpriteNames() ("" = plain colour)
  std::string_view text;    // Text: UTF-8
  float fontSize = 0;       // Text: reference pixels, times Overlay::overlayScale()
  TextAlign align = TextAlign::Center;
  // Text: the rim drawn around each glyph (alpha 0: none); its alpha is
  // multiplied by the text colour's.
  Color outline{0, 0, 0, 0};
  bool disabled = false;  // its button takes no presses now: drawn greyed out
  bool pressed = false;   // a pointer holds its button: drawn darker
};

class Overlay {
 public:
  virtual ~Overlay() = default;
  // Reference pixels to screen pixels (font sizes, frame insets).
  virtual float overlayScale() const = 0;
  // Screen rectangle of a widget (where a camera's view is shown).
  virtual Rect overlayRect(const GameObject& widget) const = 0;
  // This frame's items, back to front; their strings live until the frame ends.
  virtual std::vector<OverlayItem> overlayItems() const = 0;
};

}  // namespace eng
