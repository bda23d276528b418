#pragma once
// The fixed prefix code of the upper six bits of an LZHUF match distance: a
// canonical code with lengths 3 (value 0), 4 (1-3), 5 (4-11), 6 (12-23),
// 7 (24-47) and 8 (48-63), assigned in increasing value order from all zeros.
#include <array>
#include <cstdint>

struct LZHUFPositionCodes {
  std::array<uint8_t, 64> code{};    // right-aligned code bits
  std::array<uint8_t, 64> length{};  // code length in bits
  // Indexed by the next eight bits of the stream: the value whose code they
  // start with, and that code's length.
  std::array<uint8_t, 256> decodeValue{};
  std::array<uint8_t, 256> decodeLength{};
};

constexpr int LZHUFPositionCodeLength(int value) {
  return value < 1 ? 3 : value < 4 ? 4 : value < 12 ? 5 : value < 24 ? 6 : value < 48 ? 7 : 8;
}

constexpr LZHUFPositionCodes MakeLZHUFPositionCodes() {
  LZHUFPositionCodes t;
  unsigned next = 0;
  for (int v = 0; v < 64; ++v) {
    const int len = LZHUFPositionCodeLength(v);
    t.code[v] = static_cast<uint8_t>(next);
    t.length[v] = static_cast<uint8_t>(len);
    for (unsigned k = next << (8 - len); k < (next + 1) << (8 - len); ++k) {
      t.decodeValue[k] = static_cast<uint8_t>(v);
      t.decodeLength[k] = static_cast<uint8_t>(len);
    }
    ++next;
    if (v < 63) next <<= LZHUFPositionCodeLength(v + 1) - len;
  }
  return t;
}

inline constexpr LZHUFPositionCodes kLZHUFPositionCodes = MakeLZHUFPositionCodes();
