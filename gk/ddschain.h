#pragma once
// Software decoding of a DDS file's chain of block-compressed mip levels into
// 4-byte texels.
#include <cstddef>
#include <cstdint>

constexpr size_t kDDSHeaderSize = 128;
constexpr size_t kDDSDX10HeaderSize = 148;

// Decodes levels firstLevel..levels-1 of the file's block data into dest, one
// level after another, each w x h texels of 4 bytes (the levels before
// firstLevel are passed over). Returns the texels' format: GIMAGE_888 (BC1),
// GIMAGE_8888 (BC2-BC5, BC7; BC7 texels are red first), or GIMAGE_DDS when
// the compression is not decoded or the file is too short for the levels, in
// which case nothing is written. dest must hold the requested levels.
int32_t DecodeDDSMipChain(const uint8_t* file, size_t fileSize, uint8_t* dest, int32_t width, int32_t height,
                          int32_t levels, int32_t firstLevel);
