#pragma once
// UTF-8 text to code points, for whoever lays text out (the UI's strings, the
// renderer's glyphs).
#include <string>
#include <string_view>

namespace eng {

// A malformed or overlong sequence yields U+FFFD for each bad byte, so a
// broken string still shows something.
std::u32string decodeUtf8(std::string_view s);

}  // namespace eng
