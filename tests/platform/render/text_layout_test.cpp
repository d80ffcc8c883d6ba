/*
 * Checks font baking and text layout against a real font, in Latin and Cyrillic. Strings are
 * decoded to code points first, then layoutText places one glyph per code point into lines, and
 * the tests read back line widths, pen positions, scale and alignment offsets. Expected widths
 * come from the font's own advances or from an unbounded layout of the same word, so no pixel
 * widths are tied to a particular font. The tests share one font, loaded on first use.
 */
#include <gtest/gtest.h>

#include "platform/core/utf8.h"
#include "platform/render/font.h"

using namespace eng;

namespace {

const Font& dejavu() {
  // A function-local static runs the load once per process. A failed load is reported in whichever
  // test calls this first, and later callers get the same unloaded font.
  static Font f = [] {
    Font font;
    std::string err;
    EXPECT_TRUE(font.load(defaultFontPath(), &err)) << err;
    return font;
  }();
  return f;
}

std::u32string U(const char* s) { return decodeUtf8(s); }

TEST(Font, BakesLatinAndCyrillicAndReportsAMissingFile) {
  const Font& f = dejavu();
  ASSERT_TRUE(f.loaded());
  for (char32_t c : {U'L', U'v', U'У', U'ё', U'Ж', U'№', U'…', U'«', U'▶', U'↻'}) {
    SCOPED_TRACE(static_cast<int>(c));
    EXPECT_TRUE(f.has(c));
    EXPECT_GT(f.glyph(c).advance, 0);
    EXPECT_GT(f.glyph(c).s1, f.glyph(c).s0) << "has atlas pixels";
  }
  // Outside the baked ranges: the replacement glyph, never an empty one.
  EXPECT_FALSE(f.has(U'中'));
  EXPECT_GT(f.glyph(U'中').advance, 0);

  Font none;
  std::string err;
  EXPECT_FALSE(none.load("/nonexistent/font.ttf", &err));
  EXPECT_NE(err.find("/nonexistent/font.ttf"), std::string::npos);
  EXPECT_FALSE(none.loaded());
}

TEST(TextLayout, CyrillicAdvancesAndWrapsLikeLatin) {
  const Font& f = dejavu();
  const float px = 28;
  // A box width of 0 turns wrapping off, which is also how the tests below measure a word's
  // natural width.
  TextLayout ru = layoutText(f, U("Уровень 5"), px, 0, 40, TextAlign::Left);
  TextLayout en = layoutText(f, U("Level 5"), px, 0, 40, TextAlign::Left);
  ASSERT_EQ(ru.lines.size(), 1u);
  ASSERT_EQ(en.lines.size(), 1u);
  // One glyph per code point, not per UTF-8 byte.
  EXPECT_EQ(ru.lines[0].glyphs.size(), 9u);
  EXPECT_EQ(en.lines[0].glyphs.size(), 7u);
  // Pens advance monotonically and the width is the sum of advances.
  float sum = 0;
  // Advances are stored at the bake size, so px / kBakePx brings them to the requested size.
  for (char32_t c : U("Уровень 5")) sum += f.glyph(c).advance * px / Font::kBakePx;
  EXPECT_NEAR(ru.lines[0].width, sum, 0.01f);
  EXPECT_GT(ru.width(), en.width());
  for (size_t i = 1; i < ru.lines[0].glyphs.size(); ++i)
    EXPECT_GT(ru.lines[0].glyphs[i].x, ru.lines[0].glyphs[i - 1].x);

  // A box that fits "Уровень" but not "Уровень 5" wraps at the space, in both scripts.
  struct Case {
    const char* text;
    const char* firstWord;
  } cases[] = {{"Уровень 5", "Уровень"}, {"Level 5", "Level"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    float wordW = layoutText(f, U(c.firstWord), px, 0, 0, TextAlign::Left).width();
    // Two extra pixels absorb rounding yet are too few for the space and the digit, so the break
    // must fall at the space.
    TextLayout w = layoutText(f, U(c.text), px, wordW + 2, 100, TextAlign::Left);
    ASSERT_EQ(w.lines.size(), 2u);
    EXPECT_EQ(w.lines[0].glyphs.size(), decodeUtf8(c.firstWord).size())
        << "the space is not kept at the end";
    EXPECT_NEAR(w.lines[0].width, wordW, 0.01f);
    ASSERT_EQ(w.lines[1].glyphs.size(), 1u);
    EXPECT_EQ(w.lines[1].glyphs[0].c, U'5');
    EXPECT_EQ(w.lines[1].glyphs[0].x, 0) << "a wrapped line starts at its left edge";
    EXPECT_NEAR(w.height, 2 * w.lineHeight, 0.01f);
  }
}

TEST(TextLayout, AlignmentNewlinesAndOverlongWords) {
  const Font& f = dejavu();
  const float box = 300;
  TextLayout l = layoutText(f, U("Пауза"), 32, box, 60, TextAlign::Left);
  TextLayout c = layoutText(f, U("Пауза"), 32, box, 60, TextAlign::Center);
  TextLayout r = layoutText(f, U("Пауза"), 32, box, 60, TextAlign::Right);
  EXPECT_EQ(l.lines[0].x, 0);
  EXPECT_NEAR(c.lines[0].x, (box - c.lines[0].width) / 2, 0.01f);
  // The right edge of the line, not its start, has to meet the box.
  EXPECT_NEAR(r.lines[0].x + r.lines[0].width, box, 0.01f);
  EXPECT_NEAR(c.top, (60 - c.lineHeight) / 2, 0.01f) << "vertically centred";

  TextLayout nl = layoutText(f, U("Next\nДалее"), 24, 0, 0, TextAlign::Left);
  ASSERT_EQ(nl.lines.size(), 2u);
  EXPECT_EQ(nl.lines[1].glyphs.size(), 5u);

  // A word a little wider than the box shrinks the text and stays whole.
  float natural = layoutText(f, U("РУЧНИК"), 40, 0, 0, TextAlign::Left).width();
  // The box is 80% of the first word's natural width, so the size drops from 40 to 32 and the word
  // fills the box. The second word goes to a line of its own.
  TextLayout fit = layoutText(f, U("РУЧНИК тормоз"), 40, natural * 0.8f, 200, TextAlign::Center);
  ASSERT_EQ(fit.lines.size(), 2u);
  EXPECT_EQ(fit.lines[0].glyphs.size(), 6u);
  EXPECT_NEAR(fit.lines[0].width, natural * 0.8f, 0.5f);
  // The scale is relative to the bake size, not to the requested size, hence the division.
  EXPECT_NEAR(fit.scale, 40 * 0.8f / Font::kBakePx, 0.001f);
  // Centring a line wider than its box would give a negative x.
  EXPECT_GE(fit.lines[0].x, -0.01f);

  // One far too wide for that breaks between letters and every line fits.
  TextLayout longWord = layoutText(f, U("Превосходно"), 40, 60, 200, TextAlign::Left);
  EXPECT_GT(longWord.lines.size(), 1u);
  size_t total = 0;
  for (const TextLine& line : longWord.lines) {
    EXPECT_LE(line.width, 60.01f);
    // An empty line would mean that a break was made without placing a letter, which could repeat
    // forever in a narrow box.
    EXPECT_FALSE(line.glyphs.empty());
    total += line.glyphs.size();
  }
  EXPECT_EQ(total, 11u) << "no letter lost at a break";

  // Empty text must still give a usable layout, with width 0 rather than a failure.
  EXPECT_EQ(layoutText(f, U(""), 24, 100, 40, TextAlign::Center).width(), 0);
}

}  // namespace
