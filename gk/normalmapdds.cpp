/*
 * Sizes the whole file first, then writes the header and compresses the levels in order, largest
 * first, in rows of 4x4 blocks. The channels are only put in the compressor's order, not moved to
 * fit the layout: alpha must already hold normal x and green normal y.
 */
#include "gk/normalmapdds.h"

#include <stb/stb_dxt.h>

#include <algorithm>
#include <cstring>

#include "gk/bytes.h"
#include "gk/gimage.h"
#include "gk/gkmalloc.h"

namespace {

constexpr size_t kHeader = 128;
constexpr size_t kBlockBytes = 16;

// A partly covered block counts whole: a side of 5 gives (5 + 3) / 4 = 2 blocks, a side of 1 gives
// 1.
inline size_t BlocksAcross(int32_t side) { return std::max<size_t>(1, (static_cast<size_t>(side) + 3) / 4); }

// The texel of a level that fills position c (0-3) of a block starting at
// base. A sampler reads a level under 4 texels from the block's top-left
// corner, so the texels stay in place and the last one fills the rest
// (a side of 2: 0 1 1 1; of 1: 0 0 0 0).
inline int32_t Source(int32_t side, int32_t base, int c) { return std::min(base + c, side - 1); }

}  // namespace

uint8_t* BuildNormalMapDDS(int32_t width, int32_t height, const uint8_t* texels, int32_t levels, size_t* size) {
  levels = std::clamp<int32_t>(levels, 1, 16);
  if (width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide) return nullptr;
  size_t total = kHeader;
  // Has to count the same blocks as the write loop below, or that loop would run past the buffer.
  // An 8x8 image with 4 levels takes 4 + 1 + 1 + 1 blocks: 128 + 7 * 16 = 240 bytes.
  for (int32_t i = 0; i < levels; ++i)
    total += BlocksAcross(std::max(1, width >> i)) * BlocksAcross(std::max(1, height >> i)) * kBlockBytes;

  auto* file = static_cast<uint8_t*>(gkmalloc(total));
  // Header fields not stored below stay zero.
  std::memset(file, 0, kHeader);
  std::memcpy(file, "DDS ", 4);
  gkbytes::StoreLE32(file + 4, 124);
  gkbytes::StoreLE32(file + 8, 0x000A1007);
  gkbytes::StoreLE32(file + 12, static_cast<uint32_t>(height));
  gkbytes::StoreLE32(file + 16, static_cast<uint32_t>(width));
  gkbytes::StoreLE32(file + 20, static_cast<uint32_t>(BlocksAcross(width) * BlocksAcross(height) * kBlockBytes));
  gkbytes::StoreLE32(file + 28, static_cast<uint32_t>(levels));
  gkbytes::StoreLE32(file + 76, 32);
  gkbytes::StoreLE32(file + 80, 4);
  std::memcpy(file + 84, "DXT5", 4);
  std::memcpy(file + 88, "xGxR", 4);
  gkbytes::StoreLE32(file + 108, 0x00401008);

  uint8_t* out = file + kHeader;
  const uint8_t* level = texels;
  for (int32_t i = 0; i < levels; ++i) {
    const int32_t w = std::max(1, width >> i), h = std::max(1, height >> i);
    const size_t bx = BlocksAcross(w), by = BlocksAcross(h);
    for (size_t y = 0; y < by; ++y) {
      for (size_t x = 0; x < bx; ++x) {
        uint8_t rgba[64];
        for (int r = 0; r < 4; ++r) {
          const int32_t sy = Source(h, static_cast<int32_t>(y * 4), r);
          for (int c = 0; c < 4; ++c) {
            const int32_t sx = Source(w, static_cast<int32_t>(x * 4), c);
            const uint8_t* t = level + (static_cast<size_t>(sy) * static_cast<size_t>(w) + static_cast<size_t>(sx)) * 4;
            uint8_t* d = rgba + (r * 4 + c) * 4;
            d[0] = t[2];  // the compressor takes red first
            d[1] = t[1];
            d[2] = t[0];
            d[3] = t[3];
          }
        }
        // The 1 asks for alpha as well, which makes the block 16 bytes instead of 8.
        stb_compress_dxt_block(out, rgba, 1, STB_DXT_NORMAL);
        out += kBlockBytes;
      }
    }
    // Levels lie packed without row padding, so the next one starts right after this one's texels.
    level += static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
  }
  *size = total;
  return file;
}
