#include "gk/hashbytes.h"

#include "gk/bytes.h"

namespace {

// Jenkins' lookup2 three-word mix.
// clang-format off
inline void Mix(uint32_t& a, uint32_t& b, uint32_t& c) {
  a -= b; a -= c; a ^= c >> 13;
  b -= c; b -= a; b ^= a << 8;
  c -= a; c -= b; c ^= b >> 13;
  a -= b; a -= c; a ^= c >> 12;
  b -= c; b -= a; b ^= a << 16;
  c -= a; c -= b; c ^= b >> 5;
  a -= b; a -= c; a ^= c >> 3;
  b -= c; b -= a; b ^= a << 10;
  c -= a; c -= b; c ^= b >> 15;
}
// clang-format on

}  // namespace

// lookup2 with our own start constant in place of the golden ratio, so these
// identifiers are ours.
uint32_t HashBytes(const void* data, size_t length, uint32_t seed) {
  const uint8_t* k = static_cast<const uint8_t*>(data);
  uint32_t a = 0xA5BE5705, b = 0xA5BE5705, c = seed;
  size_t left = length;
  for (; left >= 12; left -= 12, k += 12) {
    a += gkbytes::LoadLE32(k);
    b += gkbytes::LoadLE32(k + 4);
    c += gkbytes::LoadLE32(k + 8);
    Mix(a, b, c);
  }
  c += static_cast<uint32_t>(length);
  // The tail: c's low byte holds the length, so its bytes start at bit 8.
  // clang-format off
  switch (left) {
    case 11: c += uint32_t(k[10]) << 24; [[fallthrough]];
    case 10: c += uint32_t(k[9]) << 16; [[fallthrough]];
    case 9: c += uint32_t(k[8]) << 8; [[fallthrough]];
    case 8: b += uint32_t(k[7]) << 24; [[fallthrough]];
    case 7: b += uint32_t(k[6]) << 16; [[fallthrough]];
    case 6: b += uint32_t(k[5]) << 8; [[fallthrough]];
    case 5: b += k[4]; [[fallthrough]];
    case 4: a += uint32_t(k[3]) << 24; [[fallthrough]];
    case 3: a += uint32_t(k[2]) << 16; [[fallthrough]];
    case 2: a += uint32_t(k[1]) << 8; [[fallthrough]];
    case 1: a += k[0]; [[fallthrough]];
    default: break;
  }
  // clang-format on
  Mix(a, b, c);
  return c;
}
