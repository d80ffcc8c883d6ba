/*
 * Bakes fixed ranges of code points from a TrueType file into one square atlas, then breaks text
 * into positioned lines using the baked advances. Font::load fills two parallel arrays, code
 * points and glyphs, and each lookup is a binary search in the first that indexes the second.
 * Glyph metrics stay in pixels of the bake size, so one atlas serves every text size: layoutText
 * multiplies by pixelSize / kBakePx. Load a font before laying out text with it.
 */
#include "platform/render/font.h"

#include <stb/stb_rect_pack.h>
#include <stb/stb_truetype.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace eng {

// A variable that is set but empty counts as unset.
std::string defaultFontPath() {
  const char* env = std::getenv("CARGORUN_FONT");
  return env && *env ? env : kDefaultFontPath;
}

namespace {

// Both ends are inclusive. The table below must stay ascending and without overlaps, because load
// appends code points in table order and the lookups need them sorted.
struct Range {
  char32_t first, last;
};
// What the game's texts use: ASCII, Latin-1, Cyrillic, and typographic marks.
constexpr Range kRanges[] = {
    {0x20, 0x7E},     {0xA0, 0xFF},     {0x400, 0x45F},   {0x2013, 0x2014},
    {0x2018, 0x201E}, {0x2022, 0x2026}, {0x2116, 0x2116}, {0x2190, 0x21FF},
    {0x25A0, 0x25FF}, {0x2605, 0x2606}, {0x2713, 0x2716}, {0xFFFD, 0xFFFD},
};

}  // namespace

// Every failure returns before the first member is written, so a failed load leaves the earlier
// font usable. The error pointer may be null.
bool Font::load(const std::string& ttfPath, std::string* error) {
  auto fail = [&](std::string why) {
    if (error) *error = "font " + ttfPath + ": " + why;
    return false;
  };
  std::ifstream in(ttfPath, std::ios::binary);
  if (!in) return fail("cannot open");
  std::vector<unsigned char> ttf((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
  stbtt_fontinfo info;
  // The empty test comes first because the offset lookup reads the file's header. The font info
  // keeps pointing into ttf, which must therefore outlive its last use below.
  if (ttf.empty() || !stbtt_InitFont(&info, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0)))
    return fail("not a TrueType font");

  std::vector<uint8_t> atlas(static_cast<size_t>(kAtlasSize) * kAtlasSize);
  stbtt_pack_context pc;
  if (!stbtt_PackBegin(&pc, atlas.data(), kAtlasSize, kAtlasSize, 0, 2, nullptr))
    return fail("cannot start packing");
  // 2x horizontal oversampling keeps small HUD labels crisp when scaled down.
  stbtt_PackSetOversampling(&pc, 2, 1);
  std::vector<std::vector<stbtt_packedchar>> packed;
  std::vector<stbtt_pack_range> ranges;
  for (const Range& r : kRanges) {
    // One slot per code point, 95 for 0x20 to 0x7E. When the outer vector grows, the inner ones
    // are moved and keep their buffers, so pointers already stored in ranges stay valid.
    packed.emplace_back(r.last - r.first + 1);
    stbtt_pack_range pr{};
    pr.font_size = kBakePx;
    pr.first_unicode_codepoint_in_range = static_cast<int>(r.first);
    pr.num_chars = static_cast<int>(r.last - r.first + 1);
    pr.chardata_for_range = packed.back().data();
    ranges.push_back(pr);
  }
  int ok = stbtt_PackFontRanges(&pc, ttf.data(), 0, ranges.data(), static_cast<int>(ranges.size()));
  stbtt_PackEnd(&pc);
  if (!ok) return fail("atlas too small");

  float sc = stbtt_ScaleForPixelHeight(&info, kBakePx);
  int a, d, g;
  stbtt_GetFontVMetrics(&info, &a, &d, &g);
  ascent_ = static_cast<float>(a) * sc;
  // stb gives the descent as negative below the baseline; it is stored here as a positive
  // distance.
  descent_ = static_cast<float>(-d) * sc;
  lineGap_ = static_cast<float>(g) * sc;

  glyphs_.clear();
  codepoints_.clear();
  for (size_t ri = 0; ri < std::size(kRanges); ++ri) {
    for (char32_t c = kRanges[ri].first; c <= kRanges[ri].last; ++c) {
      // Skip code points the font does not have, so they fall back visibly.
      if (stbtt_FindGlyphIndex(&info, static_cast<int>(c)) == 0 && c != ' ') continue;
      const stbtt_packedchar& pch = packed[ri][c - kRanges[ri].first];
      Glyph gl;
      // The offsets are relative to the pen, with oversampling already divided out, while the
      // texture coordinates cover the oversampled texels, about twice as wide.
      gl.x0 = pch.xoff;
      gl.y0 = pch.yoff;
      gl.x1 = pch.xoff2;
      gl.y1 = pch.yoff2;
      gl.s0 = pch.x0 / static_cast<float>(kAtlasSize);
      gl.t0 = pch.y0 / static_cast<float>(kAtlasSize);
      gl.s1 = pch.x1 / static_cast<float>(kAtlasSize);
      gl.t1 = pch.y1 / static_cast<float>(kAtlasSize);
      gl.advance = pch.xadvance;
      codepoints_.push_back(c);
      glyphs_.push_back(gl);
    }
  }
  atlas_ = std::move(atlas);
  return true;
}

bool Font::has(char32_t c) const {
  return std::binary_search(codepoints_.begin(), codepoints_.end(), c);
}

// Tries the character, then U+FFFD, then '?', and last an empty glyph. The reference points into
// glyphs_, so another load invalidates it.
const Font::Glyph& Font::glyph(char32_t c) const {
  static const Glyph none;
  for (char32_t want : {c, char32_t{0xFFFD}, char32_t{'?'}}) {
    auto it = std::lower_bound(codepoints_.begin(), codepoints_.end(), want);
    if (it != codepoints_.end() && *it == want)
      return glyphs_[static_cast<size_t>(it - codepoints_.begin())];
  }
  return none;
}

namespace {
// Below this the text would be unreadable; such a word breaks between letters instead.
constexpr float kMinFitScale = 0.5f;
}  // namespace

float TextLayout::width() const {
  float w = 0;
  for (const TextLine& l : lines) w = std::max(w, l.width);
  return w;
}

float textPixelSize(float fontSize, float uiScale) {
  return std::max(fontSize * uiScale, kMinTextPx);
}

TextLayout layoutText(const Font& font, std::u32string_view text, float pixelSize, float boxWidth,
                      float boxHeight, TextAlign align) {
  TextLayout out;
  // A word wider than the box ("HANDBRAKE" on a small pedal) shrinks the
  // whole text until it fits, rather than breaking the word.
  if (boxWidth > 0) {
    // In a box 100 wide, a widest word of 125 scales the text by 0.8; one of 400 stops at 0.5, is
    // still 200 wide and gets split below.
    float widest = 0, word = 0;
    for (char32_t c : text) {
      if (c == ' ' || c == '\n') {
        widest = std::max(widest, word);
        word = 0;
      } else {
        word += font.glyph(c).advance * pixelSize / Font::kBakePx;
      }
    }
    widest = std::max(widest, word);
    if (widest > boxWidth) pixelSize *= std::max(boxWidth / widest, kMinFitScale);
  }
  out.scale = pixelSize / Font::kBakePx;
  out.lineHeight = font.lineHeight() * out.scale;
  out.ascent = font.ascent() * out.scale;
  auto adv = [&](char32_t c) { return font.glyph(c).advance * out.scale; };

  // Words and the spaces between them, one paragraph at a time.
  TextLine line;
  float pen = 0;
  auto flush = [&]() {
    // Trailing spaces do not count towards the width that alignment uses.
    while (!line.glyphs.empty() && line.glyphs.back().c == ' ') {
      pen = line.glyphs.back().x;
      line.glyphs.pop_back();
    }
    line.width = pen;
    out.lines.push_back(std::move(line));
    line = {};
    pen = 0;
  };
  size_t i = 0;
  // Running once past the last character flushes the final line, so empty text gives one empty
  // line and "a\n" gives two.
  while (i <= text.size()) {
    if (i == text.size() || text[i] == '\n') {
      flush();
      ++i;
      if (i > text.size()) break;
      continue;
    }
    if (text[i] == ' ') {
      line.glyphs.push_back({' ', pen});
      pen += adv(' ');
      ++i;
      continue;
    }
    size_t end = i;
    float wordW = 0;
    while (end < text.size() && text[end] != ' ' && text[end] != '\n') wordW += adv(text[end++]);
    bool lineHasWord = std::any_of(line.glyphs.begin(), line.glyphs.end(),
                                   [](const TextLine::Item& g) { return g.c != ' '; });
    // Leading spaces alone do not cause a wrap here, which would leave a blank line.
    if (boxWidth > 0 && lineHasWord && pen + wordW > boxWidth) flush();
    // With ten letters of 15 in a box of 100, six fit (90) and four go to the next line. Requiring
    // pen > 0 stops a letter wider than the box from flushing empty lines.
    for (; i < end; ++i) {
      float a = adv(text[i]);
      // Too long for any line: break between letters.
      if (boxWidth > 0 && pen > 0 && pen + a > boxWidth && wordW > boxWidth) flush();
      line.glyphs.push_back({text[i], pen});
      pen += a;
    }
  }
  out.height = out.lineHeight * static_cast<float>(out.lines.size());
  // Negative when the text is taller than the box, so it overflows equally above and below.
  out.top = (boxHeight - out.height) * 0.5f;
  for (TextLine& l : out.lines) {
    switch (align) {
      case TextAlign::Left:
        l.x = 0;
        break;
      case TextAlign::Center:
        l.x = (boxWidth - l.width) * 0.5f;
        break;
      case TextAlign::Right:
        l.x = boxWidth - l.width;
        break;
    }
  }
  return out;
}

}  // namespace eng
