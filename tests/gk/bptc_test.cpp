#include "gk/bptc.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "gk/bptctables.h"

namespace {

// Builds a 128-bit block field by field, lowest bit first.
class BitWriter {
 public:
  void Put(uint32_t value, int bits) {
    for (int i = 0; i < bits; ++i, ++m_pos) {
      if (value >> i & 1u) m_block[m_pos / 8] |= static_cast<uint8_t>(1u << (m_pos % 8));
    }
  }
  void FillTo(int end, uint32_t pattern) {
    for (int i = 0; m_pos < end; ++i) Put(pattern >> (i % 32) & 1u, 1);
  }
  int Position() const { return m_pos; }
  const uint8_t* Data() const { return m_block.data(); }

 private:
  std::array<uint8_t, 16> m_block{};
  int m_pos = 0;
};

uint8_t Widen(uint32_t v, int n) { return static_cast<uint8_t>(v << (8 - n) | (v << (8 - n)) >> n); }

struct BC7ModeCase {
  int mode, subsets, partitionBits, rotationBits, selectorBits, colourBits, alphaBits;
  int pbits;  // p-bits in the block: one per endpoint, one per subset (mode 1), or none
};

const BC7ModeCase kBC7Modes[] = {
    {0, 3, 4, 0, 0, 4, 0, 6}, {1, 2, 6, 0, 0, 6, 0, 2}, {2, 3, 6, 0, 0, 5, 0, 0}, {3, 2, 6, 0, 0, 7, 0, 4},
    {4, 1, 0, 2, 1, 5, 6, 0}, {5, 1, 0, 2, 0, 7, 8, 0}, {6, 1, 0, 0, 0, 7, 7, 2}, {7, 2, 6, 0, 0, 5, 5, 4},
};

// Every endpoint of the block has colour (r, g, b) and alpha a in the mode's
// widths, every p-bit is 1; indices are an arbitrary pattern.
std::array<uint8_t, 16> SolidBC7(const BC7ModeCase& m, const uint32_t rgb[3], uint32_t a, uint32_t rotation) {
  BitWriter w;
  w.Put(1u << m.mode, m.mode + 1);
  w.Put(0x2A, m.partitionBits);
  w.Put(rotation, m.rotationBits);
  w.Put(1, m.selectorBits);
  for (int c = 0; c < 3; ++c)
    for (int e = 0; e < 2 * m.subsets; ++e) w.Put(rgb[c], m.colourBits);
  for (int e = 0; e < 2 * m.subsets; ++e) w.Put(a, m.alphaBits);
  w.Put(0xFF, m.pbits);
  w.FillTo(128, 0x9E3779B9u);
  std::array<uint8_t, 16> out;
  std::memcpy(out.data(), w.Data(), 16);
  return out;
}

TEST(BC7Block, EveryModeDecodesASolidBlockRedFirst) {
  for (const BC7ModeCase& m : kBC7Modes) {
    SCOPED_TRACE(testing::Message() << "mode " << m.mode);
    const uint32_t top = (1u << m.colourBits) - 1;
    const uint32_t rgb[3] = {top - 1, top / 2, 3};
    const uint32_t a = m.alphaBits ? (1u << m.alphaBits) - 3 : 0;
    const auto block = SolidBC7(m, rgb, a, 0);
    uint8_t out[64];
    ASSERT_TRUE(DecodeBC7Block(block.data(), out));
    const int p = m.pbits ? 1 : 0;
    uint8_t want[4];
    for (int c = 0; c < 3; ++c) want[c] = Widen(rgb[c] << p | p, m.colourBits + p);
    want[3] = m.alphaBits ? Widen(a << p | p, m.alphaBits + p) : 255;
    for (int k = 0; k < 16; ++k) {
      EXPECT_EQ(out[4 * k + 0], want[0]) << "texel " << k;
      EXPECT_EQ(out[4 * k + 1], want[1]) << "texel " << k;
      EXPECT_EQ(out[4 * k + 2], want[2]) << "texel " << k;
      EXPECT_EQ(out[4 * k + 3], want[3]) << "texel " << k;
    }
  }
}

TEST(BC7Block, RotationSwapsAlphaWithAColourChannel) {
  const BC7ModeCase& m = kBC7Modes[5];
  const uint32_t rgb[3] = {10, 60, 100};
  for (uint32_t rotation = 1; rotation <= 3; ++rotation) {
    const auto block = SolidBC7(m, rgb, 200, rotation);
    uint8_t out[64];
    ASSERT_TRUE(DecodeBC7Block(block.data(), out));
    uint8_t want[4] = {Widen(10, 7), Widen(60, 7), Widen(100, 7), 200};
    std::swap(want[3], want[rotation - 1]);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), std::vector<uint8_t>(want, want + 4)) << "rotation " << rotation;
  }
}

TEST(BC7Block, ReservedBlockIsTransparentBlack) {
  uint8_t block[16] = {};
  block[5] = 0x77;  // only the first byte decides
  uint8_t out[64];
  std::memset(out, 0xAB, sizeof(out));
  EXPECT_FALSE(DecodeBC7Block(block, out));
  for (uint8_t b : out) ASSERT_EQ(b, 0);
}

TEST(BptcTables, AnchorsLieInTheirSubsets) {
  for (int p = 0; p < 64; ++p) {
    EXPECT_EQ(kBptcPartition2[p][0], 0) << p;
    EXPECT_EQ(kBptcPartition3[p][0], 0) << p;
    EXPECT_EQ(kBptcPartition2[p][kBptcAnchor2Second[p]], 1) << p;
    EXPECT_EQ(kBptcPartition3[p][kBptcAnchor3Second[p]], 1) << p;
    EXPECT_EQ(kBptcPartition3[p][kBptcAnchor3Third[p]], 2) << p;
  }
}

// The fields of texel k.
std::array<uint16_t, 4> Half(const uint8_t* out, int k) {
  std::array<uint16_t, 4> h;
  std::memcpy(h.data(), out + 8 * k, 8);
  return h;
}

// A one-region unsigned-layout mode 11 block: both endpoints the same.
std::array<uint8_t, 16> Mode11(uint32_t endpoint) {
  BitWriter w;
  w.Put(0x03, 5);
  for (int i = 0; i < 6; ++i) w.Put(endpoint, 10);
  w.FillTo(128, 0x12345678u);
  std::array<uint8_t, 16> out;
  std::memcpy(out.data(), w.Data(), 16);
  return out;
}

TEST(BC6HBlock, EndpointValuesAndFinalScaling) {
  struct Case {
    const char* name;
    uint32_t endpoint;
    bool isSigned;
    uint16_t half;
  };
  const Case cases[] = {
      {"unsigned maximum", 1023, false, 0x7BFF},  // 0xFFFF unquantised
      {"unsigned zero", 0, false, 0},
      {"signed minus one keeps its sign", 0x3FF, true, 0x805D},
      {"signed positive maximum", 0x1FF, true, 0x7BFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto block = Mode11(c.endpoint);
    uint8_t out[128];
    ASSERT_TRUE(DecodeBC6HBlock(block.data(), c.isSigned, out));
    for (int k = 0; k < 16; ++k) ASSERT_EQ(Half(out, k), (std::array<uint16_t, 4>{c.half, c.half, c.half, 0}));
  }
}

TEST(BC6HBlock, DeltaEndpointsAreSignExtended) {
  // Mode 1: base 512 in every channel, second endpoint delta -1 (5 bits of
  // ones); texel 0 takes index 0, texel 1 index 7 (weight 64).
  BitWriter w;
  w.Put(0, 2);
  w.Put(0, 3);  // gy4, by4, bz4
  for (int c = 0; c < 3; ++c) w.Put(512, 10);
  w.Put(0x1F, 5);  // rx
  w.Put(0, 1);     // gz4
  w.Put(0, 4);     // gy
  w.Put(0x1F, 5);  // gx
  w.Put(0, 1);     // bz0
  w.Put(0, 4);     // gz
  w.Put(0x1F, 5);  // bx
  w.FillTo(77, 0);
  w.Put(13, 5);  // partition 13: texels 0-7 in region 0
  w.Put(0, 2);   // texel 0 (anchor, 2 bits)
  w.Put(7, 3);   // texel 1
  w.FillTo(128, 0);
  uint8_t out[128];
  ASSERT_TRUE(DecodeBC6HBlock(w.Data(), false, out));
  EXPECT_EQ(Half(out, 0), (std::array<uint16_t, 4>{0x3E0F, 0x3E0F, 0x3E0F, 0}));  // 512
  EXPECT_EQ(Half(out, 1), (std::array<uint16_t, 4>{0x3DF0, 0x3DF0, 0x3DF0, 0}));  // 511
}

TEST(BC6HBlock, ReservedModesDecodeToZeros) {
  for (uint32_t mode : {0x13u, 0x17u, 0x1Bu, 0x1Fu}) {
    BitWriter w;
    w.Put(mode, 5);
    w.FillTo(128, 0xFFFFFFFFu);
    uint8_t out[128];
    std::memset(out, 0xAB, sizeof(out));
    EXPECT_FALSE(DecodeBC6HBlock(w.Data(), false, out)) << mode;
    for (uint8_t b : out) ASSERT_EQ(b, 0) << mode;
  }
}

}  // namespace
