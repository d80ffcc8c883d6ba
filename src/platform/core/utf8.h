#pragma once
// UTF-8 text to code points, for whoever lays text out (the UI's strings, the
// renderer's glyphs), and text made safe to print on a terminal.
#include <string>
#include <string_view>

namespace eng {

// A malformed or overlong sequence yields U+FFFD for each bad byte, so a
// broken string still shows something.
std::u32string decodeUtf8(std::string_view s);

// How escapeControls writes what it escapes: `Text` as \n, \r, \t, \xHH (C0,
// DEL, bytes that are not UTF-8) and \u0080..\u009f (C1); `Json` as \u00HH
// throughout and a bad byte as \ufffd, so a JSON line stays JSON.
enum class EscapeForm { Text, Json };

// Text from files and scripts on its way to a terminal or a log: control
// characters (C0, DEL, C1) and broken UTF-8 become visible escapes, so no
// string can move the cursor, recolour the terminal or start a line of its
// own. Everything else, Cyrillic included, is kept as it is.
std::string escapeControls(std::string_view s, EscapeForm form = EscapeForm::Text);

}  // namespace eng
