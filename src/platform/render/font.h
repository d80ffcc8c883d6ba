#pragma once
// A baked font atlas (Latin, Latin-1, Cyrillic and a few symbols) and the text
// layout the renderer draws the overlay's texts with. Layout needs no GL (tests
// and tools use it as is) and no UI: the UI does not measure text, it only
// hands the renderer its strings, sizes and alignments (overlay.h).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/render/overlay.h"

namespace eng {

// The font used when nothing else is asked for (fonts-dejavu-core).
constexpr const char* kDefaultFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// $CARGORUN_FONT if set, else kDefaultFontPath.
std::string defaultFontPath();

class Font {
 public:
  struct Glyph {
    // Quad relative to the pen on the baseline, in baked pixels, y down.
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // Atlas coordinates, 0..1.
    float s0 = 0, t0 = 0, s1 = 0, t1 = 0;
    float advance = 0;
  };

  // Rasterises the atlas; false (with the reason in *error) for a missing or
  // unreadable font file.
  bool load(const std::string& ttfPath, std::string* error = nullptr);
  bool loaded() const { return !atlas_.empty(); }

  // Baked size; layout scales from it.
  static constexpr float kBakePx = 48;
  static constexpr int kAtlasSize = 1024;
  float ascent() const { return ascent_; }    // baked pixels above the baseline
  float descent() const { return descent_; }  // baked pixels below it (positive)
  float lineHeight() const { return ascent_ + descent_ + lineGap_; }
  // A code point the atlas lacks maps to U+FFFD, then '?'.
  const Glyph& glyph(char32_t c) const;
  bool has(char32_t c) const;
  // One byte per texel, coverage; kAtlasSize x kAtlasSize, top row first.
  const std::vector<uint8_t>& atlas() const { return atlas_; }

 private:
  std::vector<Glyph> glyphs_;         // parallel to codepoints_
  std::vector<char32_t> codepoints_;  // sorted
  std::vector<uint8_t> atlas_;
  float ascent_ = 0, descent_ = 0, lineGap_ = 0;
};

struct TextLine {
  struct Item {
    char32_t c;
    float x;  // pen position from the line's left edge, output pixels
  };
  std::vector<Item> glyphs;
  float width = 0;
  float x = 0;  // left edge inside the box, after alignment
};

struct TextLayout {
  std::vector<TextLine> lines;
  float scale = 1;       // output pixels per baked pixel
  float lineHeight = 0;  // output pixels
  float height = 0;      // every line
  float top = 0;         // first line's top inside the box (vertically centred)
  float ascent = 0;      // output pixels
  float width() const;   // widest line
};

// The smallest text drawn, screen pixels: on a small phone a text scaled
// with the canvas would go below what an eye reads.
inline constexpr float kMinTextPx = 14;
// The size a text of `fontSize` reference pixels is drawn at under `uiScale`.
float textPixelSize(float fontSize, float uiScale);

// Lays `text` out at `pixelSize` in a box `boxWidth` x `boxHeight`: wraps at
// spaces, honours '\n', aligns each line and centres the block vertically. A
// word wider than the box shrinks the text (down to half size) so it fits
// whole, even below kMinTextPx: a text never leaves its box; past that it
// breaks between letters. `scale` tells the size used.
TextLayout layoutText(const Font& font, std::u32string_view text, float pixelSize, float boxWidth,
                      float boxHeight, TextAlign align);

}  // namespace eng
