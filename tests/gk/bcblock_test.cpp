/*
 * Checks the BC1 to BC5 block decoders and the palettes behind them against fixed expected values.
 * The palette tests call the palette builders directly. The decoding tests then build blocks with
 * ColourHalf and AlphaHalf, whose endpoints repeat pinned palette cases, so a wrong texel there
 * points at index order or channel placement. The last two tests cover the three-colour palette
 * under explicit alpha and blocks cut short by the edge of a level.
 */
#include "gk/bcblock.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace {

using Texel = std::array<uint8_t, 4>;  // blue, green, red, alpha

// Texels count row by row and pitch is in bytes: with pitch 20, k = 6 is row 1, column 2, at
// offset 28.
Texel At(const uint8_t* dest, size_t pitch, int k) {
  const uint8_t* p = dest + (k / 4) * pitch + (k % 4) * 4;
  return {p[0], p[1], p[2], p[3]};
}

TEST(BCBlock, ColourPalettesUseTheEngineRounding) {
  struct Case {
    uint16_t c0, c1;
    Texel colour2, colour3;
  };
  // Only c0 > c1 gives four colours. In 0x1234 the fields are blue 20, green 17 and red 2, and
  // repeating their top bits widens them to 165, 69 and 16, as in 20 << 3 | 20 >> 2 = 165.
  const Case cases[] = {
      {0xFFFF, 0x0000, {170, 175, 170, 255}, {85, 80, 85, 255}},  // four colours, not exact thirds
      {0x0000, 0xFFFF, {127, 128, 127, 255}, {0, 0, 0, 0}},       // three colours
      {0x1234, 0x1234, {165, 69, 16, 255}, {0, 0, 0, 0}},         // equal: three colours
      {0xF800, 0x001F, {85, 0, 170, 255}, {170, 0, 85, 255}},     // red high in the word, third in memory
  };
  for (const Case& c : cases) {
    uint8_t pal[4][4];
    BC1Palette(c.c0, c.c1, pal);
    SCOPED_TRACE(testing::Message() << std::hex << c.c0 << " " << c.c1);
    EXPECT_EQ((Texel{pal[2][0], pal[2][1], pal[2][2], pal[2][3]}), c.colour2);
    EXPECT_EQ((Texel{pal[3][0], pal[3][1], pal[3][2], pal[3][3]}), c.colour3);
  }
  uint8_t pal[4][4];
  BC1Palette(0xFFFF, 0x0000, pal);
  EXPECT_EQ((Texel{pal[0][0], pal[0][1], pal[0][2], pal[0][3]}), (Texel{255, 255, 255, 255}));
  EXPECT_EQ((Texel{pal[1][0], pal[1][1], pal[1][2], pal[1][3]}), (Texel{0, 0, 0, 255}));
}

TEST(BCBlock, AlphaPalettesOfBothModes) {
  struct Case {
    uint8_t a0, a1;
    std::array<uint8_t, 8> values;
  };
  // With a0 > a1 six values are interpolated and truncated, as in 6 * 255 / 7 = 218. Otherwise
  // only four are, as in 255 / 5 = 51, and the last two entries are 0 and 255.
  const Case cases[] = {
      {255, 0, {255, 0, 218, 182, 145, 109, 72, 36}},
      {100, 100, {100, 100, 100, 100, 100, 100, 0, 255}},
      {0, 255, {0, 255, 51, 102, 153, 204, 0, 255}},
  };
  for (const Case& c : cases) {
    std::array<uint8_t, 8> got;
    BCAlphaPalette(c.a0, c.a1, got.data());
    EXPECT_EQ(got, c.values) << int(c.a0) << " " << int(c.a1);
  }
}

// A colour block over c0 = white, c1 = black whose texel k has index k % 4.
void ColourHalf(uint8_t* b) {
  b[0] = 0xFF, b[1] = 0xFF, b[2] = 0, b[3] = 0;
  for (int r = 0; r < 4; ++r) b[4 + r] = 0xE4;  // indices 0, 1, 2, 3 across each row
}

// An alpha block a0 = 255, a1 = 0 whose texel k has index k % 8.
void AlphaHalf(uint8_t* b) {
  b[0] = 255, b[1] = 0;
  uint64_t bits = 0;
  // Going down from 15 leaves texel 0 in the lowest three bits, so the first index byte is 0 | 1
  // << 3 | 2 << 6 = 0x88.
  for (int k = 15; k >= 0; --k) bits = bits << 3 | static_cast<uint64_t>(k % 8);
  for (int i = 0; i < 6; ++i) b[2 + i] = static_cast<uint8_t>(bits >> (8 * i));
}

TEST(BCBlock, EachFormatPlacesItsChannels) {
  const uint8_t alphaOf[8] = {255, 0, 218, 182, 145, 109, 72, 36};
  const Texel colourOf[4] = {{255, 255, 255, 255}, {0, 0, 0, 255}, {170, 175, 170, 255}, {85, 80, 85, 255}};
  uint8_t block[16];
  uint8_t out[64];

  ColourHalf(block);
  DecodeBC1Block(block, out, 16);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(At(out, 16, k), colourOf[k % 4]) << "BC1 texel " << k;

  for (int i = 0; i < 8; ++i) block[i] = static_cast<uint8_t>((2 * i) | (2 * i + 1) << 4);  // v = texel number
  ColourHalf(block + 8);
  DecodeBC2Block(block, out, 16);
  for (int k = 0; k < 16; ++k) {
    Texel want = colourOf[k % 4];
    // Four-bit alpha widens by 17, so 15 becomes 255.
    want[3] = static_cast<uint8_t>(k * 17);
    EXPECT_EQ(At(out, 16, k), want) << "BC2 texel " << k;
  }

  AlphaHalf(block);
  ColourHalf(block + 8);
  DecodeBC3Block(block, out, 16);
  for (int k = 0; k < 16; ++k) {
    Texel want = colourOf[k % 4];
    want[3] = alphaOf[k % 8];
    EXPECT_EQ(At(out, 16, k), want) << "BC3 texel " << k;
  }

  // BC4 reads only eight bytes, so the alpha half left from the BC3 case serves again.
  DecodeBC4Block(block, out, 16);
  for (int k = 0; k < 16; ++k) {
    const uint8_t v = alphaOf[k % 8];
    EXPECT_EQ(At(out, 16, k), (Texel{v, v, v, v})) << "BC4 texel " << k;
  }

  AlphaHalf(block);
  AlphaHalf(block + 8);
  block[8] = 0, block[9] = 255;  // second half: six-value mode
  const uint8_t greenOf[8] = {0, 255, 51, 102, 153, 204, 0, 255};
  // The first half fills red and the second green; blue and alpha are expected to be 255.
  DecodeBC5Block(block, out, 16);
  for (int k = 0; k < 16; ++k)
    EXPECT_EQ(At(out, 16, k), (Texel{255, greenOf[k % 8], alphaOf[k % 8], 255})) << "BC5 texel " << k;
}

TEST(BCBlock, ThreeColourModeInBC2KeepsTransparentBlackColour) {
  uint8_t block[16] = {};
  std::memset(block, 0xFF, 8);                                     // explicit alpha 15 everywhere
  block[8] = 0, block[9] = 0, block[10] = 0xFF, block[11] = 0xFF;  // c0 < c1
  std::memset(block + 12, 0xFF, 4);                                // index 3 everywhere
  uint8_t out[64];
  // Index 3 of the three-colour palette has alpha 0, but the explicit alpha must replace it while
  // the colour stays black.
  DecodeBC2Block(block, out, 16);
  EXPECT_EQ(At(out, 16, 5), (Texel{0, 0, 0, 255}));
}

TEST(BCBlock, PartialBlocksStoreOnlyTheirTexels) {
  uint8_t block[16];
  AlphaHalf(block);
  ColourHalf(block + 8);
  // A 3 x 2 corner inside a 5-texel-wide level: nothing beyond it is touched.
  const size_t pitch = 20;
  // The filler byte shows up stray writes, including those to the fourth and fifth texels of the
  // two rows being stored.
  std::vector<uint8_t> out(pitch * 4, 0xAB);
  DecodeBC3Block(block, out.data(), pitch, 3, 2);
  for (size_t i = 0; i < out.size(); ++i) {
    const size_t row = i / pitch, col = (i % pitch) / 4;
    if (row < 2 && col < 3) continue;
    ASSERT_EQ(out[i], 0xAB) << "byte " << i;
  }
  EXPECT_EQ(At(out.data(), pitch, 2), (Texel{170, 175, 170, 218}));
  EXPECT_EQ(At(out.data(), pitch, 6), (Texel{170, 175, 170, 72}));  // row 1, col 2 (texel 6)
}

}  // namespace
