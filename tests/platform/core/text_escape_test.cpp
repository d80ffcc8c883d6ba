/*
 * Checks how eng::escapeControls makes control characters and malformed UTF-8 visible, in its
 * default form and in the Json form, and that a development log message holding such characters
 * comes out as one escaped line.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/core/log.h"
#include "platform/core/utf8.h"

using eng::escapeControls;
using eng::EscapeForm;

TEST(EscapeControls, ControlCharactersAndBrokenUtf8BecomeVisibleAndTheRestStays) {
  using namespace std::string_literals;
  const struct {
    std::string in, text, json;
  } cases[] = {
      {"plain ascii", "plain ascii", "plain ascii"},
      {"Уровень 5 ✓", "Уровень 5 ✓", "Уровень 5 ✓"},
      {"a\nlevels OK", "a\\nlevels OK", "a\\u000alevels OK"},
      {"a\rb\tc", "a\\rb\\tc", "a\\u000db\\u0009c"},
      {"\x1b[2Kred", "\\x1b[2Kred", "\\u001b[2Kred"},
      {"nul\0end"s, "nul\\x00end", "nul\\u0000end"},
      {"del\x7f", "del\\x7f", "del\\u007f"},
      // C1 controls as code points (U+009B is a one-byte CSI) and as raw bytes.
      {"\xc2\x9b"
       "31m",
       "\\u009b31m", "\\u009b31m"},
      {"\x9b"
       "31m",
       "\\x9b31m", "\\ufffd31m"},
      // Overlong and cut-off sequences are not UTF-8.
      {"\xc0\x8a|\xe2\x82", "\\xc0\\x8a|\\xe2\\x82", "\\ufffd\\ufffd|\\ufffd\\ufffd"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(escapeControls(c.in), c.text) << c.in;
    EXPECT_EQ(escapeControls(c.in, EscapeForm::Json), c.json) << c.in;
  }
}

TEST(EscapeControls, TheDevelopmentLogWritesOneEscapedLineWhateverItCarries) {
  eng::devlog::Capture capture;
  // Stderr is a process-wide switch, so it is turned back on right after the write; the capture
  // receives the line meanwhile.
  eng::devlog::setStderr(false);
  eng::devlog::write("press \"\x1b]0;x\x07\" did nothing\nlevels OK: /forged\r");
  eng::devlog::setStderr(true);
  ASSERT_EQ(capture.lines().size(), 1u);
  EXPECT_EQ(capture.lines()[0], "press \"\\x1b]0;x\\x07\" did nothing\\nlevels OK: /forged\\r");
}
