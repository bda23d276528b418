/*
 * Converts text between Latin-1 and UTF-8. Encoding loses nothing, since each byte is its own code
 * point; decoding puts '?' for what it cannot represent and carries on, so it never fails.
 */
#include "platform/latin1.h"

#include <cstdint>

namespace plat {

std::string Latin1ToUtf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      // The top two bits go in the lead byte and the low six in the next: 0xE9 becomes 0xC3 0xA9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string Utf8ToLatin1(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    size_t length = 1;
    uint32_t code = c;
    if (c >= 0xC0 && c < 0xE0) {
      length = 2;
      code = c & 0x1F;
    } else if (c >= 0xE0 && c < 0xF0) {
      length = 3;
      code = c & 0x0F;
    } else if (c >= 0xF0 && c < 0xF8) {
      length = 4;
      code = c & 0x07;
    } else if (c >= 0x80) {
      out += '?';  // a stray continuation byte or an invalid lead
      ++i;
      continue;
    }
    // The length is checked first so that the loop never reads past the end.
    bool valid = i + length <= text.size();
    for (size_t k = 1; valid && k < length; ++k) {
      const unsigned char d = static_cast<unsigned char>(text[i + k]);
      valid = (d & 0xC0) == 0x80;
      code = (code << 6) | (d & 0x3F);
    }
    // An overlong form hides a character behind a longer sequence.
    static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (!valid || code < kSmallest[length]) {
      out += '?';
      // Only the lead byte is skipped, so a valid character right after a cut-off sequence still
      // gets decoded.
      ++i;
      continue;
    }
    out += code <= 0xFF ? static_cast<char>(code) : '?';
    i += length;
  }
  return out;
}

}  // namespace plat
