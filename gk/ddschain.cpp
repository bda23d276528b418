/*
 * Picks a block decoder from the file's header, checks that the file is long enough for the whole
 * chain, then decodes it level by level. The size and level count come from the caller, not from
 * the header. The decoders share one signature and clip blocks that stick out past the edge, so a
 * single loop serves every format. All checks come before the first write to dest.
 */
#include "gk/ddschain.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "gk/bcblock.h"
#include "gk/bptc.h"
#include "gk/bytes.h"
#include "gk/gimage.h"

namespace {

using BlockDecoder = void (*)(const uint8_t* block, uint8_t* dest, size_t pitch, int cols, int rows);

// DecodeBC7Block always yields a full 4 x 4 block, so it goes to a local buffer first and only the
// wanted part is copied. Its result is ignored: a reserved block comes out as transparent black.
void DecodeBC7Clipped(const uint8_t* block, uint8_t* dest, size_t pitch, int cols, int rows) {
  uint8_t texels[64];
  DecodeBC7Block(block, texels);
  for (int r = 0; r < rows && r < 4; ++r)
    std::memcpy(dest + static_cast<size_t>(r) * pitch, texels + r * 16, static_cast<size_t>(std::min(cols, 4)) * 4);
}

// A default Codec, with its null decode, stands for a compression that is not decoded.
struct Codec {
  BlockDecoder decode = nullptr;
  size_t blockBytes = 0;
  int32_t format = GIMAGE_DDS;
};

constexpr Codec kBC1{DecodeBC1Block, 8, GIMAGE_888};
constexpr Codec kBC2{DecodeBC2Block, 16, GIMAGE_8888};
constexpr Codec kBC3{DecodeBC3Block, 16, GIMAGE_8888};
constexpr Codec kBC4{DecodeBC4Block, 8, GIMAGE_8888};
constexpr Codec kBC5{DecodeBC5Block, 16, GIMAGE_8888};
constexpr Codec kBC7{DecodeBC7Clipped, 16, GIMAGE_8888};

// The codec and the offset of the block data, from the header.
Codec ChooseCodec(const uint8_t* file, size_t fileSize, size_t* dataOffset) {
  *dataOffset = kDDSHeaderSize;
  const uint8_t* cc = file + 84;
  auto is = [cc](const char* name) { return std::memcmp(cc, name, 4) == 0; };
  if (is("DXT1")) return kBC1;
  if (is("DXT2") || is("DXT3")) return kBC2;
  if (is("DXT4") || is("DXT5")) return kBC3;
  if (is("ATI1") || is("BC4U")) return kBC4;
  if (is("ATI2")) return kBC5;
  if (!is("DX10") || fileSize < kDDSDX10HeaderSize) return {};
  *dataOffset = kDDSDX10HeaderSize;
  // The DX10 extension starts right after the 128-byte header, and its first field is the DXGI
  // format number.
  switch (gkbytes::LoadLE32(file + 128)) {
    case 71:
      return kBC1;
    case 74:
      return kBC2;
    case 77:
      return kBC3;
    case 80:
      return kBC4;
    case 83:
      return kBC5;
    case 98:
    case 99:
      return kBC7;
    // BC6H (95, 96) texels are 8 bytes, which no caller's buffer is sized
    // for; such files stay undecoded.
    default:
      return {};
  }
}

inline int32_t LevelSide(int32_t side, int32_t level) { return std::max<int32_t>(1, side >> level); }
// Rounds up, since a partly covered block is stored whole: a side of 5 takes 2 blocks.
inline uint64_t BlocksAcross(int32_t side) { return std::max<uint64_t>(1, (static_cast<uint64_t>(side) + 3) / 4); }

}  // namespace

int32_t DecodeDDSMipChain(const uint8_t* file, size_t fileSize, uint8_t* dest, int32_t width, int32_t height,
                          int32_t levels, int32_t firstLevel) {
  if (!file || fileSize < kDDSHeaderSize) return GIMAGE_DDS;
  size_t offset = 0;
  const Codec codec = ChooseCodec(file, fileSize, &offset);
  if (!codec.decode) return GIMAGE_DDS;
  // The limit of 16 levels also keeps the shift in LevelSide below the width of an int32_t.
  if (width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide || levels > 16) {
    std::printf("DecodeDDSMipChain: %d x %d with %d levels is out of range.\n", width, height, levels);
    return GIMAGE_DDS;
  }
  firstLevel = std::max<int32_t>(firstLevel, 0);

  uint64_t need = offset;
  // Skipped levels count too, as they lie ahead of the wanted ones. An 8 x 8 BC1 chain of 4 levels
  // has 4 + 1 + 1 + 1 blocks of 8 bytes, so with the 128-byte header it needs 184.
  for (int32_t level = 0; level < levels; ++level)
    need += BlocksAcross(LevelSide(width, level)) * BlocksAcross(LevelSide(height, level)) * codec.blockBytes;
  if (need > fileSize) {
    std::printf("DecodeDDSMipChain: the file holds %zu bytes, its levels need %llu.\n", fileSize,
                static_cast<unsigned long long>(need));
    return GIMAGE_DDS;
  }

  const uint8_t* src = file + offset;
  uint8_t* out = dest;
  for (int32_t level = 0; level < levels; ++level) {
    const int32_t w = LevelSide(width, level), h = LevelSide(height, level);
    const uint64_t bx = BlocksAcross(w), by = BlocksAcross(h);
    // Only the source moves on, so the first wanted level lands at the start of dest.
    if (level < firstLevel) {
      src += bx * by * codec.blockBytes;
      continue;
    }
    const size_t pitch = static_cast<size_t>(w) * 4;
    for (uint64_t y = 0; y < by; ++y) {
      // Texels left for this row of blocks: with h = 6 the second row stores 6 - 4 = 2, which
      // keeps writes inside the level.
      const int rows = static_cast<int>(std::min<int64_t>(4, h - static_cast<int64_t>(y) * 4));
      for (uint64_t x = 0; x < bx; ++x) {
        const int cols = static_cast<int>(std::min<int64_t>(4, w - static_cast<int64_t>(x) * 4));
        // A block covers 4 rows of pitch bytes and 4 texels of 4 bytes across, hence the 16.
        codec.decode(src, out + y * 4 * pitch + x * 16, pitch, cols, rows);
        src += codec.blockBytes;
      }
    }
    out += pitch * static_cast<size_t>(h);
  }
  return codec.format;
}
