/*
 * Walks a byte string one sequence at a time, into code points or into printable text. Both walks
 * step by the length decodeOne reports, which is 1 on failure, so they keep moving and try again
 * at the very next byte.
 */
#include "platform/core/utf8.h"

#include <cstdio>

namespace eng {
namespace {

// The code point starting at s[i] and its length in bytes; false (length 1)
// for a byte that does not start a well-formed, shortest sequence.
bool decodeOne(std::string_view s, size_t i, char32_t& cp, size_t& len) {
  auto b = static_cast<unsigned char>(s[i]);
  len = 1;
  if (b < 0x80) {
    cp = b;
    return true;
  }
  size_t n = 0;
  char32_t min = 0;
  if ((b & 0xE0) == 0xC0) {
    n = 2;
    cp = b & 0x1F;
    min = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    n = 3;
    cp = b & 0x0F;
    min = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    n = 4;
    cp = b & 0x07;
    min = 0x10000;
  }
  // The length is checked before the loop, so a sequence cut off by the end of the text fails
  // without a read past it.
  bool ok = n > 0 && i + n <= s.size();
  for (size_t k = 1; ok && k < n; ++k) {
    auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) ok = false;
    cp = (cp << 6) | (c & 0x3F);
  }
  // Well-formed bits are not enough: C0 80 passes the loop but gives cp 0, below min 0x80, so it
  // is refused as overlong. Surrogates and values past U+10FFFF go the same way.
  if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
  if (ok) len = n;
  return ok;
}

void appendHex(std::string& out, const char* format, unsigned v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, format, v);
  out += buf;
}

}  // namespace

std::u32string decodeUtf8(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    char32_t cp = 0;
    size_t len = 1;
    out.push_back(decodeOne(s, i, cp, len) ? cp : U'\uFFFD');
    i += len;
  }
  return out;
}

std::string escapeControls(std::string_view s, EscapeForm form) {
  const bool json = form == EscapeForm::Json;
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    char32_t cp = 0;
    size_t len = 1;
    if (!decodeOne(s, i, cp, len)) {
      if (json)
        out += "\\ufffd";
      else
        appendHex(out, "\\x%02x", static_cast<unsigned char>(s[i]));
    } else if (cp < 0x20 || cp == 0x7F) {
      if (json)
        appendHex(out, "\\u%04x", static_cast<unsigned>(cp));
      else if (cp == '\n')
        out += "\\n";
      else if (cp == '\r')
        out += "\\r";
      else if (cp == '\t')
        out += "\\t";
      else
        appendHex(out, "\\x%02x", static_cast<unsigned>(cp));
    } else if (cp >= 0x80 && cp <= 0x9F) {
      appendHex(out, "\\u%04x", static_cast<unsigned>(cp));
    } else {
      out.append(s.substr(i, len));
    }
    i += len;
  }
  return out;
}

}  // namespace eng
