#pragma once
// Decoders of one 4 x 4 block of BC1 (DXT1), BC2 (DXT2/3), BC3 (DXT4/5), BC4
// and BC5, with the engine's own integer rounding. Texels come out as 4 bytes
// blue, green, red, alpha, row by row, rows pitch bytes apart; only the
// top-left cols x rows texels are stored (for levels under 4 texels).
#include <cstddef>
#include <cstdint>

// The four colours of a colour block as blue, green, red, alpha.
void BC1Palette(uint16_t c0, uint16_t c1, uint8_t palette[4][4]);
// The eight values of an alpha block.
void BCAlphaPalette(uint8_t a0, uint8_t a1, uint8_t palette[8]);

void DecodeBC1Block(const uint8_t* block, uint8_t* dest, size_t pitch, int cols = 4, int rows = 4);
void DecodeBC2Block(const uint8_t* block, uint8_t* dest, size_t pitch, int cols = 4, int rows = 4);
void DecodeBC3Block(const uint8_t* block, uint8_t* dest, size_t pitch, int cols = 4, int rows = 4);
void DecodeBC4Block(const uint8_t* block, uint8_t* dest, size_t pitch, int cols = 4, int rows = 4);
void DecodeBC5Block(const uint8_t* block, uint8_t* dest, size_t pitch, int cols = 4, int rows = 4);
