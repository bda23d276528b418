/*
 * Converts UTF-16 to UTF-8 within a byte limit, and upper-cases text one char at a time; both
 * return a new string and keep no state.
 */
#include "drivers64/rastermill/narrowtext.h"

#include <cstdint>

#include "platform/cnames.h"

namespace rastermill {

std::string NarrowText(const WCHAR* text, size_t units, size_t maxBytes) {
  std::string out;
  for (size_t i = 0; i < units && text[i]; ++i) {
    uint32_t c = text[i];
    // A pair is joined only when both halves lie within units: D83D DE00 gives 0x10000 + 0xF400 +
    // 0x200 = 0x1F600. A half on its own becomes a question mark.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = '?';
    }
    char bytes[4];
    size_t n = 0;
    if (c < 0x80) {
      bytes[n++] = static_cast<char>(c);
    } else if (c < 0x800) {
      bytes[n++] = static_cast<char>(0xC0 | (c >> 6));
      bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      bytes[n++] = static_cast<char>(0xE0 | (c >> 12));
      bytes[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      bytes[n++] = static_cast<char>(0xF0 | (c >> 18));
      bytes[n++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      bytes[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
    }
    // A character goes in whole or not at all, so the limit cannot cut a sequence: with 2 bytes
    // written and a limit of 4, a 3-byte character ends the text.
    if (out.size() + n > maxBytes) break;
    out.append(bytes, n);
  }
  return out;
}

std::string UpperCase(std::string text) {
  for (char& c : text) c = plat::CUpper(c);
  return text;
}

}  // namespace rastermill
