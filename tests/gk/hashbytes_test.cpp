#include "gk/hashbytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// lookup2 restated another way: the 0 to 11 tail bytes are zero-padded to a
// 12-byte block whose third word goes into c one byte up (c's low byte carries
// the length).
uint32_t ScratchHash(const uint8_t* k, size_t n, uint32_t seed) {
  auto word = [](const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; };
  auto mix = [](uint32_t& a, uint32_t& b, uint32_t& c) {
    const int shifts[9] = {13, 8, 13, 12, 16, 5, 3, 10, 15};
    uint32_t* v[3] = {&a, &b, &c};
    for (int i = 0; i < 9; ++i) {
      uint32_t& x = *v[i % 3];
      uint32_t& y = *v[(i + 1) % 3];
      uint32_t& z = *v[(i + 2) % 3];
      x -= y;
      x -= z;
      x ^= (i % 3 == 1) ? z << shifts[i] : z >> shifts[i];  // b's steps shift left
    }
  };
  uint32_t a = 0xA5BE5705, b = 0xA5BE5705, c = seed;
  size_t whole = n / 12 * 12;
  for (size_t i = 0; i < whole; i += 12) {
    a += word(k + i);
    b += word(k + i + 4);
    c += word(k + i + 8);
    mix(a, b, c);
  }
  uint8_t tail[12] = {};
  std::memcpy(tail, k + whole, n - whole);
  c += static_cast<uint32_t>(n);
  a += word(tail);
  b += word(tail + 4);
  c += word(tail + 8) << 8;
  mix(a, b, c);
  return c;
}

TEST(HashBytes, FrozenValuesForEachTailPath) {
  const char* text = "abcdefghijklmnopqrstuvwxyz";
  struct Case {
    size_t length;
    uint32_t withSeed0;
    uint32_t withItemSeed;  // 0xde11ca7e, the seed of item type ids
  } cases[] = {
      {0, 0x2fc57cb2, 0x8650ded5},   // no bytes
      {11, 0x777f69ab, 0xa1787f4f},  // tail only, the longest one
      {12, 0x4fc2032f, 0xaecff4dd},  // one whole block, no tail
      {13, 0xe22e7770, 0xf93e9e27},  // a block and one byte
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HashBytes(text, c.length, 0), c.withSeed0) << c.length << " bytes";
    EXPECT_EQ(HashBytes(text, c.length, 0xde11ca7e), c.withItemSeed) << c.length << " bytes";
  }
}

TEST(HashBytes, MatchesRestatementAtEveryLength) {
  uint8_t data[64];
  for (int i = 0; i < 64; ++i) data[i] = static_cast<uint8_t>(i * 37 + 11);
  for (size_t n = 0; n <= 64; ++n)
    for (uint32_t seed : {0u, 1u, 0xacce55edu}) EXPECT_EQ(HashBytes(data, n, seed), ScratchHash(data, n, seed)) << n;
}

// Every byte, wherever it falls in the tail, and the seed reach the result.
TEST(HashBytes, EveryByteAndTheSeedMatter) {
  for (size_t n : {1u, 11u, 12u, 13u, 23u}) {
    uint8_t data[23] = {};
    const uint32_t base = HashBytes(data, n, 0);
    EXPECT_NE(HashBytes(data, n, 1), base) << n;
    for (size_t i = 0; i < n; ++i) {
      data[i] ^= 0x80;
      EXPECT_NE(HashBytes(data, n, 0), base) << n << " bytes, byte " << i;
      data[i] ^= 0x80;
    }
  }
}

}  // namespace
