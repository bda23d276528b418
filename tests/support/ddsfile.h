#pragma once
// DDS files made in code: the header the loaders read, then the block data.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "gk/bytes.h"

namespace kestest {

// A DDS file: the 128-byte header (FourCC, or "DX10" plus the 20-byte
// extension when dxgiFormat is not 0) followed by the given block data. The
// header's flags say which fields are set, and the pixel format's flags
// that it is given by its FourCC, as a DDS writer sets them.
inline std::vector<uint8_t> MakeDDS(uint32_t width, uint32_t height, uint32_t levels, const char* fourcc,
                                    uint32_t dxgiFormat, const std::vector<uint8_t>& blocks) {
  constexpr uint32_t kCaps = 0x1, kHeight = 0x2, kWidth = 0x4, kPixelFormat = 0x1000, kMipMapCount = 0x20000;
  constexpr uint32_t kFourCC = 0x4;                                                      // of the pixel format
  constexpr uint32_t kCapsComplex = 0x8, kCapsTexture = 0x1000, kCapsMipMap = 0x400000;  // caps
  const size_t header = dxgiFormat ? 148 : 128;
  std::vector<uint8_t> f(header + blocks.size(), 0);
  std::memcpy(f.data(), "DDS ", 4);
  gkbytes::StoreLE32(f.data() + 4, 124);
  gkbytes::StoreLE32(f.data() + 8, kCaps | kHeight | kWidth | kPixelFormat | (levels > 1 ? kMipMapCount : 0));
  gkbytes::StoreLE32(f.data() + 12, height);
  gkbytes::StoreLE32(f.data() + 16, width);
  gkbytes::StoreLE32(f.data() + 28, levels);
  gkbytes::StoreLE32(f.data() + 76, 32);
  const std::string code = dxgiFormat ? "DX10" : fourcc;
  if (!code.empty()) gkbytes::StoreLE32(f.data() + 80, kFourCC);
  std::memcpy(f.data() + 84, code.data(), std::min<size_t>(code.size(), 4));
  gkbytes::StoreLE32(f.data() + 108, kCapsTexture | (levels > 1 ? kCapsComplex | kCapsMipMap : 0));
  if (dxgiFormat) gkbytes::StoreLE32(f.data() + 128, dxgiFormat);
  if (!blocks.empty()) std::memcpy(f.data() + header, blocks.data(), blocks.size());
  return f;
}

}  // namespace kestest
