/*
 * Decodes single BC1 to BC5 blocks into 32-bit texels, stored blue, green, red, alpha. Each
 * decoder expands its block into sixteen local words, using a colour palette, an alpha palette or
 * both, and merges the channels there. StoreBlock then copies the words out, clipped to cols and
 * rows, so blocks overhanging an image's edge need no handling in the decoders. The two public
 * palette functions give the same palettes on their own.
 */
#include "gk/bcblock.h"

#include <cstring>

namespace {

// Widens 5 bits to 8 in one step: 31 gives 2046 >> 3 = 255, and 16 gives 132.
inline int Expand5(int x) { return (x * 66) >> 3; }
inline int Expand6(int g) { return (g << 2) | (g >> 4); }

// Each argument must lie within 0..255, or it would spill into the neighbouring channel.
inline uint32_t Pack(int b, int g, int r, int a) {
  return static_cast<uint32_t>(b) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(r) << 16 |
         static_cast<uint32_t>(a) << 24;
}

// The palette as little-endian words 0xAARRGGBB.
void ColourWords(uint16_t c0, uint16_t c1, uint32_t out[4]) {
  const int b0 = c0 & 31, g0 = (c0 >> 5) & 63, r0 = c0 >> 11;
  const int b1 = c1 & 31, g1 = (c1 >> 5) & 63, r1 = c1 >> 11;
  const int G0 = Expand6(g0), G1 = Expand6(g1);
  const int d = G1 - G0;
  out[0] = Pack(Expand5(b0), G0, Expand5(r0), 255);
  out[1] = Pack(Expand5(b1), G1, Expand5(r1), 255);
  // The order of the raw 16-bit values selects the palette: four opaque colours, or three and a
  // transparent black. Equal values take the second.
  if (c0 > c1) {
    // Red and blue are blended from their 5-bit values, with 22 / 8 dividing by three and widening
    // at once: 93 * 22 >> 3 = 255. Green blends the widened values and moves slightly under a
    // third of the way: from 0 to 255 it gives 80, then 175.
    out[2] = Pack(((2 * b0 + b1) * 22) >> 3, (256 * G0 + 80 * d + d / 4 + 128) / 256, ((2 * r0 + r1) * 22) >> 3, 255);
    out[3] = Pack(((b0 + 2 * b1) * 22) >> 3, (256 * G1 - 80 * d - d / 4 + 128) / 256, ((r0 + 2 * r1) * 22) >> 3, 255);
  } else {
    out[2] = Pack(((b0 + b1) * 33) >> 3, ((2 * G0 + 1 + d) * 128 + d / 4) / 256, ((r0 + r1) * 33) >> 3, 255);
    out[3] = 0;
  }
}

inline uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Going down from byte 7 leaves byte 2 lowest, so texel 0's index is in the bottom three bits of
// the 48.
inline uint64_t AlphaIndexBits(const uint8_t* block) {
  uint64_t bits = 0;
  for (int i = 7; i >= 2; --i) bits = bits << 8 | block[i];
  return bits;
}

inline void Store(uint8_t* dest, size_t pitch, int k, uint32_t texel) {
  std::memcpy(dest + static_cast<size_t>(k >> 2) * pitch + static_cast<size_t>(k & 3) * 4, &texel, 4);
}

// Fills the 16 texels of a colour block into words.
void ColourBlock(const uint8_t* block, uint32_t texels[16]) {
  uint32_t pal[4];
  ColourWords(Le16(block), Le16(block + 2), pal);
  uint32_t idx = static_cast<uint32_t>(block[4]) | static_cast<uint32_t>(block[5]) << 8 |
                 static_cast<uint32_t>(block[6]) << 16 | static_cast<uint32_t>(block[7]) << 24;
  // Two bits per texel, row by row, texel 0 in the lowest.
  for (int k = 0; k < 16; ++k, idx >>= 2) texels[k] = pal[idx & 3];
}

void AlphaBlock(const uint8_t* block, uint8_t values[16]) {
  uint8_t pal[8];
  BCAlphaPalette(block[0], block[1], pal);
  uint64_t idx = AlphaIndexBits(block);
  for (int k = 0; k < 16; ++k, idx >>= 3) values[k] = pal[idx & 7];
}

void StoreBlock(const uint32_t texels[16], uint8_t* dest, size_t pitch, int cols, int rows) {
  // A full block goes out in rows of 16 bytes; a clipped one is stored texel by texel so that
  // nothing is written beyond cols or rows.
  if (cols >= 4 && rows >= 4) {
    for (int r = 0; r < 4; ++r) std::memcpy(dest + static_cast<size_t>(r) * pitch, texels + r * 4, 16);
    return;
  }
  for (int r = 0; r < rows && r < 4; ++r)
    for (int c = 0; c < cols && c < 4; ++c) Store(dest, pitch, r * 4 + c, texels[r * 4 + c]);
}

}  // namespace

void BC1Palette(uint16_t c0, uint16_t c1, uint8_t palette[4][4]) {
  uint32_t words[4];
  ColourWords(c0, c1, words);
  // Shifting the bytes out gives blue first whatever the machine's byte order.
  for (int i = 0; i < 4; ++i)
    for (int b = 0; b < 4; ++b) palette[i][b] = static_cast<uint8_t>(words[i] >> (8 * b));
}

void BCAlphaPalette(uint8_t a0, uint8_t a1, uint8_t palette[8]) {
  const int A0 = a0, A1 = a1;
  palette[0] = a0;
  palette[1] = a1;
  // A larger first value gives six steps between the two: 70 and 0 yield 60, 50 and so on down to
  // 10. Otherwise there are four steps, and the last two entries are fixed at 0 and 255.
  if (A0 > A1) {
    for (int i = 1; i <= 6; ++i) palette[i + 1] = static_cast<uint8_t>(((7 - i) * A0 + i * A1) / 7);
  } else {
    for (int i = 1; i <= 4; ++i) palette[i + 1] = static_cast<uint8_t>(((5 - i) * A0 + i * A1) / 5);
    palette[6] = 0;
    palette[7] = 255;
  }
}

void DecodeBC1Block(const uint8_t* block, uint8_t* dest, size_t pitch, int cols, int rows) {
  uint32_t texels[16];
  ColourBlock(block, texels);
  StoreBlock(texels, dest, pitch, cols, rows);
}

void DecodeBC2Block(const uint8_t* block, uint8_t* dest, size_t pitch, int cols, int rows) {
  uint32_t texels[16];
  ColourBlock(block + 8, texels);
  for (int k = 0; k < 16; ++k) {
    // Even texels use the low four bits of a byte, odd ones the high four. Multiplying by 17
    // repeats the digit, so 15 becomes 255 and 8 becomes 136.
    uint32_t v = (block[k >> 1] >> ((k & 1) * 4)) & 15u;
    texels[k] = (texels[k] & 0x00FFFFFFu) | (v * 17u) << 24;
  }
  StoreBlock(texels, dest, pitch, cols, rows);
}

void DecodeBC3Block(const uint8_t* block, uint8_t* dest, size_t pitch, int cols, int rows) {
  uint32_t texels[16];
  uint8_t alpha[16];
  ColourBlock(block + 8, texels);
  AlphaBlock(block, alpha);
  for (int k = 0; k < 16; ++k) texels[k] = (texels[k] & 0x00FFFFFFu) | static_cast<uint32_t>(alpha[k]) << 24;
  StoreBlock(texels, dest, pitch, cols, rows);
}

void DecodeBC4Block(const uint8_t* block, uint8_t* dest, size_t pitch, int cols, int rows) {
  uint32_t texels[16];
  uint8_t value[16];
  AlphaBlock(block, value);
  // The single channel is copied into all four bytes, alpha included.
  for (int k = 0; k < 16; ++k) texels[k] = value[k] * 0x01010101u;
  StoreBlock(texels, dest, pitch, cols, rows);
}

void DecodeBC5Block(const uint8_t* block, uint8_t* dest, size_t pitch, int cols, int rows) {
  uint32_t texels[16];
  uint8_t red[16], green[16];
  AlphaBlock(block, red);
  AlphaBlock(block + 8, green);
  // The first half holds red and the second green; blue and alpha are set to 255.
  for (int k = 0; k < 16; ++k) texels[k] = Pack(255, green[k], red[k], 255);
  StoreBlock(texels, dest, pitch, cols, rows);
}
