#pragma once
// What the driver does to an image's texels before they become a texture:
// the format table, the mip chain built on the CPU, halving in place, and
// height maps turned into normal maps.
#include <cstddef>
#include <cstdint>

#include "platform/d3d11/d3d11.h"

namespace rastermill {

// The DXGI format of a GImage format id; with typeless the 8-bit colour
// formats' typeless family. DXGI_FORMAT_UNKNOWN for ids the driver does not
// make textures of.
DXGI_FORMAT ImageFormatToDxgi(int32_t formatId, bool typeless);

// Bytes of a full chain from width x height down to 1x1, and its levels.
size_t MipChainBytes(uint32_t bytesPerPixel, uint32_t width, uint32_t height, uint32_t* levels);
// Fills levels 1.. of a chain whose level 0 is at data, each from the one
// before: the rounded mean of four texels, or the truncated mean of two
// where one side is already 1.
void BuildMipChain(uint32_t levels, uint32_t bytesPerPixel, uint32_t width, uint32_t height, uint8_t* data);
// One level of the same filter, written over the source.
void HalveImage(uint32_t bytesPerPixel, uint32_t width, uint32_t height, uint8_t* data);
// An 8-bit height map as signed two-byte normals (x, y), edges wrapping.
void HeightToNormalMap(const uint8_t* source, uint32_t width, uint32_t height, uint8_t* output, uint32_t outputPitch);

}  // namespace rastermill
