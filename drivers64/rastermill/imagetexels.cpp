/*
 * Maps image format numbers to DXGI formats and prepares texels on the CPU: mip levels by
 * averaging, and two-byte signed normals from a height map. A mip chain lies level after level
 * without row padding; MipChainBytes sizes it and BuildMipChain fills it below the first level,
 * both stepping through Half so that their offsets agree. The averaging works byte by byte, so it
 * suits formats with one byte per channel.
 */
#include "drivers64/rastermill/imagetexels.h"

#include <algorithm>
#include <cmath>

namespace rastermill {
namespace {

uint32_t Half(uint32_t v) { return v > 1 ? v / 2 : 1; }

// One level from the one above it into out (which may be the source).
void Reduce(uint32_t bpp, uint32_t w, uint32_t h, const uint8_t* in, uint8_t* out) {
  if (w <= 1 && h <= 1) {  // a 1x1 level halves to itself
    // std::copy must not be given its own source as destination, which HalveImage would do here.
    if (out != in) std::copy(in, in + bpp, out);
    return;
  }
  const uint32_t nw = Half(w), nh = Half(h);
  const size_t pitch = size_t{w} * bpp;
  for (uint32_t y = 0; y < nh; ++y) {
    for (uint32_t x = 0; x < nw; ++x) {
      uint8_t* o = out + (size_t{y} * nw + x) * bpp;
      // An odd last column or row is left out: a width of 5 gives 2 texels, read from columns 0 to
      // 3.
      if (w >= 2 && h >= 2) {
        const uint8_t* a = in + size_t{2 * y} * pitch + size_t{2 * x} * bpp;
        const uint8_t* c = a + pitch;
        // The sum is an int, so it cannot overflow a byte; adding 2 rounds to nearest: 0, 0, 1, 1
        // gives 1.
        for (uint32_t k = 0; k < bpp; ++k) o[k] = static_cast<uint8_t>((a[k] + a[k + bpp] + c[k] + c[k + bpp] + 2) / 4);
      } else if (w >= 2) {
        const uint8_t* a = in + size_t{2 * x} * bpp;
        // One row is left, so just the pair beside each other is averaged, rounding down: 1 and 2
        // give 1.
        for (uint32_t k = 0; k < bpp; ++k) o[k] = static_cast<uint8_t>((a[k] + a[k + bpp]) / 2);
      } else {
        const uint8_t* a = in + size_t{2 * y} * pitch;
        for (uint32_t k = 0; k < bpp; ++k) o[k] = static_cast<uint8_t>((a[k] + a[k + pitch]) / 2);
      }
    }
  }
}

}  // namespace

// Numbers not listed give DXGI_FORMAT_UNKNOWN; typeless matters for 4 and 5 alone.
DXGI_FORMAT ImageFormatToDxgi(int32_t formatId, bool typeless) {
  switch (formatId) {
    case 0:
      return DXGI_FORMAT_B5G6R5_UNORM;
    case 1:
    case 2:
    case 3:
      return DXGI_FORMAT_B5G5R5A1_UNORM;
    case 4:
      return typeless ? DXGI_FORMAT_B8G8R8X8_TYPELESS : DXGI_FORMAT_B8G8R8X8_UNORM;
    case 5:
      return typeless ? DXGI_FORMAT_B8G8R8A8_TYPELESS : DXGI_FORMAT_B8G8R8A8_UNORM;
    case 8:
      return DXGI_FORMAT_R8_UNORM;
    case 9:
      return DXGI_FORMAT_R8G8_UNORM;
    case 10:
      return DXGI_FORMAT_R8G8_SNORM;
    case 11:
    case 12:
      return DXGI_FORMAT_R8G8B8A8_SNORM;
    case 17:
      return DXGI_FORMAT_R16_FLOAT;
    case 18:
      return DXGI_FORMAT_R32_FLOAT;
    case 19:
      return DXGI_FORMAT_R16G16_FLOAT;
    case 20:
      return DXGI_FORMAT_R32G32_FLOAT;
    case 21:
    case 23:
      return DXGI_FORMAT_R16G16B16A16_FLOAT;
    case 22:
      return DXGI_FORMAT_R32G32B32_FLOAT;
    case 24:
      return DXGI_FORMAT_R32G32B32A32_FLOAT;
    default:
      return DXGI_FORMAT_UNKNOWN;
  }
}

// Example: 4x2 at 4 bytes per texel is 32 + 8 + 4 = 44 bytes in 3 levels. levels may be null.
size_t MipChainBytes(uint32_t bpp, uint32_t width, uint32_t height, uint32_t* levels) {
  size_t bytes = 0;
  uint32_t n = 0;
  for (uint32_t w = width, h = height;; w = Half(w), h = Half(h)) {
    bytes += size_t{w} * h * bpp;
    ++n;
    if (w == 1 && h == 1) break;
  }
  if (levels) *levels = n;
  return bytes;
}

// levels counts the given first level, so 0 or 1 writes nothing; data must have room for the whole
// chain.
void BuildMipChain(uint32_t levels, uint32_t bpp, uint32_t width, uint32_t height, uint8_t* data) {
  uint32_t w = width, h = height;
  for (uint32_t level = 1; level < levels; ++level) {
    uint8_t* next = data + size_t{w} * h * bpp;
    Reduce(bpp, w, h, data, next);
    data = next;
    w = Half(w), h = Half(h);
  }
}

// Each output texel reads only texels at or after its own position, so the
// level can be written over its source in order.
void HalveImage(uint32_t bpp, uint32_t width, uint32_t height, uint8_t* data) {
  Reduce(bpp, width, height, data, data);
}

// Source rows are packed, one byte per height; outputPitch is in bytes and must be at least 2 *
// width.
void HeightToNormalMap(const uint8_t* source, uint32_t width, uint32_t height, uint8_t* output, uint32_t outputPitch) {
  auto at = [&](uint32_t x, uint32_t y) { return source[size_t{y} * width + x] / 255.0f; };
  for (uint32_t y = 0; y < height; ++y) {
    // Neighbours wrap round to the opposite edge, so the normals of a tiled height map meet
    // without a seam.
    const uint32_t up = y == 0 ? height - 1 : y - 1;
    const uint32_t down = y + 1 == height ? 0 : y + 1;
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t left = x == 0 ? width - 1 : x - 1;
      const uint32_t right = x + 1 == width ? 0 : x + 1;
      const float dx =
          (at(right, up) + 2 * at(right, y) + at(right, down)) - (at(left, up) + 2 * at(left, y) + at(left, down));
      // Taken as up minus down, while dx is right minus left.
      const float dy =
          (at(left, up) + 2 * at(x, up) + at(right, up)) - (at(left, down) + 2 * at(x, down) + at(right, down));
      // The 1 is the normal's z before scaling; it keeps the root above zero, and a flat area
      // gives 0, 0.
      const float scale = 1.0f / std::sqrt(dx * dx + dy * dy + 1.0f);
      const float nx = std::clamp(-dx * scale, -1.0f, 1.0f);
      const float ny = std::clamp(-dy * scale, -1.0f, 1.0f);
      auto* o = reinterpret_cast<int8_t*>(output + size_t{y} * outputPitch + size_t{x} * 2);
      // The cast cuts towards zero: dx = 1, dy = 0 gives nx = -0.707 and stores -89. The range is
      // -127 to 127.
      o[0] = static_cast<int8_t>(nx * 127.0f);
      o[1] = static_cast<int8_t>(ny * 127.0f);
    }
  }
}

}  // namespace rastermill
