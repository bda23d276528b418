/*
 * Checks the BC7 and BC6H block decoders and the BPTC tables against texels that are known in
 * advance. BitWriter packs blocks field by field, with equal endpoints or chosen indices, so the
 * expected texels can be worked out by hand. The last test takes another way: it decodes random
 * BC7 blocks with both DecodeBC7Block and ReferenceBC7 and compares the 64 output bytes.
 * ReferenceBC7 itself relies on the partition, anchor and weight tables, which is why the anchors
 * have a test of their own.
 */
#include "gk/bptc.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "gk/bptctables.h"

namespace {

// Builds a 128-bit block field by field, lowest bit first.
class BitWriter {
 public:
  // Bits of value above the given width are dropped. Bits are only ever set, so a field relies on
  // the block starting as zeros, and the widths put into one block must add up to at most 128.
  void Put(uint32_t value, int bits) {
    for (int i = 0; i < bits; ++i, ++m_pos) {
      if (value >> i & 1u) m_block[m_pos / 8] |= static_cast<uint8_t>(1u << (m_pos % 8));
    }
  }
  // The pattern starts again at its bit 0 on each call, wherever m_pos stands, and repeats after
  // 32 bits.
  void FillTo(int end, uint32_t pattern) {
    for (int i = 0; m_pos < end; ++i) Put(pattern >> (i % 32) & 1u, 1);
  }
  int Position() const { return m_pos; }
  const uint8_t* Data() const { return m_block.data(); }

 private:
  std::array<uint8_t, 16> m_block{};
  int m_pos = 0;
};

// Moves the n-bit value to the top of the byte and fills the low bits with its own top bits, so
// the highest value becomes 255. Widen(29, 5) is 232 | 7 = 239. One copy fills the gap only for n
// of 4 or more.
uint8_t Widen(uint32_t v, int n) { return static_cast<uint8_t>(v << (8 - n) | (v << (8 - n)) >> n); }

// A width of 0 means the mode lacks the field, and SolidBC7 then writes nothing for it. Fields are
// packed without gaps, so one wrong width moves everything behind it.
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
  // The mode is stored as that many zeros followed by a one: mode 3 gives 0, 0, 0, 1, lowest bit
  // first.
  w.Put(1u << m.mode, m.mode + 1);
  // Only the low bits of 0x2A fit the field: partition 10 in mode 0, partition 42 in the modes
  // with six bits.
  w.Put(0x2A, m.partitionBits);
  w.Put(rotation, m.rotationBits);
  w.Put(1, m.selectorBits);
  // Values are grouped by channel, not by endpoint: the reds of all endpoints, then the greens,
  // then the blues, with alpha after them.
  for (int c = 0; c < 3; ++c)
    for (int e = 0; e < 2 * m.subsets; ++e) w.Put(rgb[c], m.colourBits);
  for (int e = 0; e < 2 * m.subsets; ++e) w.Put(a, m.alphaBits);
  w.Put(0xFF, m.pbits);
  // Two equal endpoints blend to the same value at any weight, so the index bits may be anything.
  w.FillTo(128, 0x9E3779B9u);
  std::array<uint8_t, 16> out;
  std::memcpy(out.data(), w.Data(), 16);
  return out;
}

TEST(BC7Block, EveryModeDecodesASolidBlockRedFirst) {
  for (const BC7ModeCase& m : kBC7Modes) {
    SCOPED_TRACE(testing::Message() << "mode " << m.mode);
    const uint32_t top = (1u << m.colourBits) - 1;
    // Three different values, so that exchanged channels show up. With 4 colour bits they are 14,
    // 7 and 3.
    const uint32_t rgb[3] = {top - 1, top / 2, 3};
    const uint32_t a = m.alphaBits ? (1u << m.alphaBits) - 3 : 0;
    const auto block = SolidBC7(m, rgb, a, 0);
    uint8_t out[64];
    ASSERT_TRUE(DecodeBC7Block(block.data(), out));
    const int p = m.pbits ? 1 : 0;
    uint8_t want[4];
    // The p-bit becomes the lowest bit before widening. Red in mode 0: 14 turns into 29 with 5
    // bits, and that widens to 239.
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
    // Mode 5 has no p-bits and 8 alpha bits, so 200 stays as it is and the texel before rotation
    // is 20, 120, 201, 200. Rotation 1 exchanges alpha with red: 200, 120, 201, 20.
    uint8_t want[4] = {Widen(10, 7), Widen(60, 7), Widen(100, 7), 200};
    std::swap(want[3], want[rotation - 1]);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), std::vector<uint8_t>(want, want + 4)) << "rotation " << rotation;
  }
}

TEST(BC7Block, ReservedBlockIsTransparentBlack) {
  uint8_t block[16] = {};
  block[5] = 0x77;  // only the first byte decides
  uint8_t out[64];
  // The filler shows that the decoder writes the zeros itself and does not merely return false.
  std::memset(out, 0xAB, sizeof(out));
  EXPECT_FALSE(DecodeBC7Block(block, out));
  for (uint8_t b : out) ASSERT_EQ(b, 0);
}

// An anchor's index is stored with one bit less than the others. With a wrong entry, the indices
// between the right and the wrong texel would be read from shifted bits. Texel 0 is the anchor of
// subset 0, so it has to lie there in both tables.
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
  // Five mode bits and six values of 10 bits end at bit 65. The 63 index bits behind them do not
  // matter, because the endpoints are equal.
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
  // Signed minus one unquantises to -96; its magnitude times 31 / 32 is 93 = 0x5D, and the sign
  // goes to bit 15, hence 0x805D. Unsigned values are scaled by 31 / 64 instead: 0xFFFF * 31 >> 6
  // = 0x7BFF.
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
  // Read without sign extension, these ones would add 31 and give 543 instead of 511.
  w.Put(0x1F, 5);  // rx
  w.Put(0, 1);     // gz4
  w.Put(0, 4);     // gy
  w.Put(0x1F, 5);  // gx
  w.Put(0, 1);     // bz0
  w.Put(0, 4);     // gz
  w.Put(0x1F, 5);  // bx
  // The fields so far end at bit 60; zeros fill the space up to the partition number at bit 77.
  w.FillTo(77, 0);
  w.Put(13, 5);  // partition 13: texels 0-7 in region 0
  w.Put(0, 2);   // texel 0 (anchor, 2 bits)
  w.Put(7, 3);   // texel 1
  w.FillTo(128, 0);
  uint8_t out[128];
  ASSERT_TRUE(DecodeBC6HBlock(w.Data(), false, out));
  // 512 unquantises to 512 * 64 + 32 = 32800, and 32800 * 31 >> 6 = 0x3E0F. In the same way 511
  // gives 32736 and then 0x3DF0.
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

namespace {

struct RefMode {
  uint8_t subsets;
  uint8_t partitionBits;
  uint8_t rotationBits;
  uint8_t selectorBits;
  uint8_t colourBits;
  uint8_t alphaBits;
  uint8_t endpointPBits;  // one p-bit per endpoint
  uint8_t sharedPBits;    // one p-bit per subset
  uint8_t indexBits;
  uint8_t secondIndexBits;
};

// The position of a row is its mode number, so the order must stay.
constexpr RefMode kRefModes[8] = {
    {3, 4, 0, 0, 4, 0, 1, 0, 3, 0}, {2, 6, 0, 0, 6, 0, 0, 1, 3, 0}, {3, 6, 0, 0, 5, 0, 0, 0, 2, 0},
    {2, 6, 0, 0, 7, 0, 1, 0, 2, 0}, {1, 0, 2, 1, 5, 6, 0, 0, 2, 3}, {1, 0, 2, 0, 7, 8, 0, 0, 2, 2},
    {1, 0, 0, 0, 7, 7, 1, 0, 4, 0}, {2, 6, 0, 0, 5, 5, 1, 0, 2, 0},
};

inline const uint8_t* RefWeightsFor(int bits) {
  return bits == 2 ? kBptcWeights2 : bits == 3 ? kBptcWeights3 : kBptcWeights4;
}

inline uint8_t RefWiden(uint32_t v, int n) {
  uint32_t up = v << (8 - n);
  return static_cast<uint8_t>(up | (up >> n));
}

// Weights run from 0 to 64, and the 32 rounds to nearest: RefMix(10, 20, 21) is 882 >> 6 = 13.
inline uint8_t RefMix(int e0, int e1, int w) { return static_cast<uint8_t>((e0 * (64 - w) + e1 * w + 32) >> 6); }

// The straightforward reading of the format: fields one after another
// through BptcBits, the mode's layout looked up at run time.
bool ReferenceBC7(const uint8_t* block, uint8_t* dest) {
  // Has to come first, since the search for the mode below needs a set bit in this byte to stop.
  if (block[0] == 0) {
    std::memset(dest, 0, 64);
    return false;
  }
  int mode = 0;
  while (!(block[0] & (1 << mode))) ++mode;
  const RefMode& m = kRefModes[mode];
  BptcBits bits(block);
  bits.SetPosition(mode + 1);

  // Fields that the mode lacks are read with width 0. The code counts on such a read giving 0 and
  // leaving the position alone.
  const int partition = static_cast<int>(bits.Read(m.partitionBits));
  const int rotation = static_cast<int>(bits.Read(m.rotationBits));
  const int selector = static_cast<int>(bits.Read(m.selectorBits));

  const int ns = m.subsets;
  const int endpoints = ns * 2;
  uint32_t raw[6][4] = {};  // endpoint, channel (r, g, b, a)
  for (int c = 0; c < 3; ++c)
    for (int e = 0; e < endpoints; ++e) raw[e][c] = bits.Read(m.colourBits);
  for (int e = 0; e < endpoints; ++e) raw[e][3] = bits.Read(m.alphaBits);

  int colourWidth = m.colourBits, alphaWidth = m.alphaBits;
  if (m.endpointPBits || m.sharedPBits) {
    uint32_t pbit[6];
    if (m.endpointPBits) {
      for (int e = 0; e < endpoints; ++e) pbit[e] = bits.Read(1);
    } else {
      // A shared p-bit is copied to both endpoints of its subset, so the merge below need not tell
      // the two kinds apart.
      for (int s = 0; s < ns; ++s) pbit[2 * s] = pbit[2 * s + 1] = bits.Read(1);
    }
    for (int e = 0; e < endpoints; ++e)
      for (int c = 0; c < 4; ++c) raw[e][c] = raw[e][c] << 1 | pbit[e];
    ++colourWidth;
    // The width stays 0 in modes without alpha, even though their raw alpha has just taken in a
    // p-bit. The zero selects 255 below.
    if (alphaWidth) ++alphaWidth;
  }

  uint8_t ep[6][4];
  for (int e = 0; e < endpoints; ++e) {
    for (int c = 0; c < 3; ++c) ep[e][c] = RefWiden(raw[e][c], colourWidth);
    ep[e][3] = alphaWidth ? RefWiden(raw[e][3], alphaWidth) : 255;
  }

  const uint8_t* subsetOf = ns == 2 ? kBptcPartition2[partition] : ns == 3 ? kBptcPartition3[partition] : nullptr;
  int anchor1 = 0, anchor2 = 0;
  if (ns == 2) anchor1 = kBptcAnchor2Second[partition];
  if (ns == 3) {
    anchor1 = kBptcAnchor3Second[partition];
    anchor2 = kBptcAnchor3Third[partition];
  }

  uint8_t index[16], index2[16];
  for (int k = 0; k < 16; ++k) {
    // The top index bit of an anchor is implied to be 0 and not stored. Mode 0 has three anchors,
    // so its indices take 16 * 3 - 3 = 45 bits and end exactly at bit 128.
    bool anchor = k == 0 || (ns > 1 && k == anchor1) || (ns > 2 && k == anchor2);
    index[k] = static_cast<uint8_t>(bits.Read(m.indexBits - (anchor ? 1 : 0)));
  }
  if (m.secondIndexBits) {
    for (int k = 0; k < 16; ++k) index2[k] = static_cast<uint8_t>(bits.Read(m.secondIndexBits - (k == 0 ? 1 : 0)));
  }

  // Which index set and precision serves colour and which alpha.
  const uint8_t* colourIndex = index;
  const uint8_t* alphaIndex = m.secondIndexBits ? index2 : index;
  int colourPrec = m.indexBits, alphaPrec = m.secondIndexBits ? m.secondIndexBits : m.indexBits;
  // Index set and precision must be exchanged together, or the 3-bit indices of mode 4 would look
  // up the 2-bit weights.
  if (selector) {
    std::swap(colourIndex, alphaIndex);
    std::swap(colourPrec, alphaPrec);
  }
  const uint8_t* cw = RefWeightsFor(colourPrec);
  const uint8_t* aw = RefWeightsFor(alphaPrec);

  for (int k = 0; k < 16; ++k) {
    const int s = subsetOf ? subsetOf[k] : 0;
    const uint8_t* e0 = ep[2 * s];
    const uint8_t* e1 = ep[2 * s + 1];
    uint8_t* t = dest + 4 * k;
    const int wc = cw[colourIndex[k]];
    const int wa = aw[alphaIndex[k]];
    t[0] = RefMix(e0[0], e1[0], wc);
    t[1] = RefMix(e0[1], e1[1], wc);
    t[2] = RefMix(e0[2], e1[2], wc);
    t[3] = RefMix(e0[3], e1[3], wa);
    // Rotation comes after blending, because the stored alpha channel is blended with the alpha
    // weights whichever colour it ends up in.
    if (rotation) std::swap(t[3], t[rotation - 1]);
  }
  return true;
}

}  // namespace

// Random blocks of every mode (and every partition, rotation and selector
// that the random bits pick) decode exactly as the straightforward reading.
TEST(BC7Block, EveryModeMatchesTheStraightforwardReading) {
  const uint32_t seed = 1234567;
  std::mt19937 rng(seed);
  for (int mode = 0; mode < 8; ++mode) {
    for (int i = 0; i < 4000; ++i) {
      uint8_t block[16];
      for (auto& b : block) b = static_cast<uint8_t>(rng());
      // The shift clears the low bits, so that the lowest set bit is the mode's own: in mode 2,
      // 0xFF becomes 0xF8 | 4 = 0xFC.
      block[0] = static_cast<uint8_t>((block[0] << (mode + 1)) | (1u << mode));
      uint8_t want[64], got[64];
      ASSERT_TRUE(ReferenceBC7(block, want));
      ASSERT_TRUE(DecodeBC7Block(block, got));
      ASSERT_EQ(std::memcmp(want, got, 64), 0) << "mode " << mode << " block " << i << " seed " << seed;
    }
  }
}
