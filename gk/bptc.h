#pragma once
// Decoders of one 128-bit block of the BC7 and BC6H formats (BPTC), every mode
// of each.
#include <cstdint>

// 16 texels of 4 bytes red, green, blue, alpha (red first, unlike the other
// decoders), row by row into 64 bytes. A reserved block (first byte 0) gives
// transparent black and false.
bool DecodeBC7Block(const uint8_t* block, uint8_t* dest);

// 16 texels of 8 bytes: red, green and blue as half-float bit patterns and a
// zero fourth field, in texel order (128 bytes). isSigned selects the signed
// variant. A reserved mode gives all-zero texels and false.
bool DecodeBC6HBlock(const uint8_t* block, bool isSigned, uint8_t* dest);
