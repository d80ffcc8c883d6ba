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

std::u32string decodeUtf8(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    int len = 0;
    char32_t cp = 0, min = 0;
    if ((b & 0xE0) == 0xC0) {
      len = 2;
      cp = b & 0x1F;
      min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      len = 3;
      cp = b & 0x0F;
      min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      len = 4;
      cp = b & 0x07;
      min = 0x10000;
    }
    bool ok = len > 0 && i + len <= s.size();
    for (int k = 1; ok && k < len; ++k) {
      auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    if (!ok) {
      out.push_back(U'\uFFFD');
      ++i;
      continue;
    }
    out.push_back(cp);
    i += len;
  }
  return out;
}

}  // namespace eng
