#include "platform/ui/ui.h"

#include "platform/core/game_object.h"
#include "platform/core/scene.h"
#include "platform/ui/ui_system.h"

namespace eng {

void RectTransform::place(Vec2 anchor, Vec2 pos, Vec2 size, Vec2 pivot) {
  anchorMin = anchorMax = anchor;
  offsetMin = {pos.x - size.x * pivot.x, pos.y - size.y * pivot.y};
  offsetMax = {pos.x + size.x * (1 - pivot.x), pos.y + size.y * (1 - pivot.y)};
}

void RectTransform::placeNarrow(Vec2 anchor, Vec2 pos, Vec2 size, Vec2 pivot) {
  narrow = Placement{anchor,
                     anchor,
                     {pos.x - size.x * pivot.x, pos.y - size.y * pivot.y},
                     {pos.x + size.x * (1 - pivot.x), pos.y + size.y * (1 - pivot.y)}};
}

void RectTransform::stretch(Vec2 aMin, Vec2 aMax, Vec2 oMin, Vec2 oMax) {
  anchorMin = aMin;
  anchorMax = aMax;
  offsetMin = oMin;
  offsetMax = oMax;
}

void Graphic::fadeAlpha(float target, float seconds) {
  if (!(seconds > 0)) {
    color.a = target;
    fadeLeft_ = 0;
    return;
  }
  fadeTo_ = target;
  fadeLeft_ = seconds;
  if (!fadeQueued_)
    if (auto* ui = gameObject().scene().service<UiSystem>()) ui->trackFade(*this);
}

void Graphic::advanceFade(float scaledDt) {
  if (fadeLeft_ <= 0 || !(scaledDt > 0)) return;
  // Float steps of 1/60 over a whole second leave a crumb; it is not a frame.
  if (scaledDt >= fadeLeft_ - 1e-5f) {
    color.a = fadeTo_;
    fadeLeft_ = 0;
    return;
  }
  // The rest of the way at an even rate: linear while nobody touches the
  // colour, and still on time when someone does.
  color.a += (fadeTo_ - color.a) * (scaledDt / fadeLeft_);
  fadeLeft_ -= scaledDt;
}

}  // namespace eng
