#pragma once
// Builds, in memory, a DDS file of DXT5 blocks in the "xGxR" normal-map
// layout (normal x in alpha, y in green) from 4-byte blue-green-red-alpha
// texels, with stb_dxt as the block compressor.
#include <cstddef>
#include <cstdint>

// texels holds `levels` levels (0 counts as 1), each half the one before, not
// below 1. Returns a new buffer (gkmalloc) holding the file and its size, or
// null when a side is outside 1..kMaxImageSide.
uint8_t* BuildNormalMapDDS(int32_t width, int32_t height, const uint8_t* texels, int32_t levels, size_t* size);
