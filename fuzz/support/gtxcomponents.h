#pragma once
// The component images the GTX target offers descriptions to name, and the
// "Kr4d" writer both it and the corpus generator build them with. A
// description names them as "c/<name>".
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "gk/gimage.h"
#include "tests/gk/imagefixtures.h"

namespace kesfuzz {

// The largest side the GTX target's readers take: components declaring it
// are made quickly even when a description names them many times over.
constexpr int32_t kGtxImageSide = 256;

// A "Kr4d" file: the five header words, the palette, then the texel bytes.
inline std::string Kr4d(uint32_t encoding, uint32_t w, uint32_t h, uint32_t format, const std::vector<uint8_t>& texels,
                        const std::vector<uint8_t>& palette = {}) {
  std::vector<uint8_t> f(24, 0);
  std::memcpy(f.data(), "Kr4d", 4);
  imgtest::PutLe32(f, 4, encoding);
  imgtest::PutLe32(f, 8, w);
  imgtest::PutLe32(f, 12, h);
  imgtest::PutLe32(f, 16, format);
  imgtest::PutLe32(f, 20, static_cast<uint32_t>(palette.size() / 3));
  f.insert(f.end(), palette.begin(), palette.end());
  f.insert(f.end(), texels.begin(), texels.end());
  return imgtest::AsString(f);
}

// A PVR container of one 4 x 4 level, whose texels are never read.
inline std::string Pvr4x4() {
  std::vector<uint8_t> f(52 + 8, 0);
  std::memcpy(f.data(), "PVR!", 4);
  imgtest::PutLe32(f, 4, 4);
  imgtest::PutLe32(f, 8, 4);
  imgtest::PutLe32(f, 12, 1);
  return imgtest::AsString(f);
}

// Name and bytes of each component.
inline std::vector<std::pair<std::string, std::string>> GtxComponents() {
  std::vector<uint8_t> q(16), l(16);
  for (uint8_t i = 0; i < 16; ++i) q[i] = static_cast<uint8_t>(i * 17), l[i] = static_cast<uint8_t>(255 - i * 9);
  return {
      {"c/rgb.png", imgtest::EncodePng({2, 1, PNG_COLOR_TYPE_RGB, 8, {10, 130, 250, 255, 0, 128}, {}, {}})},
      {"c/l8.gtx", Kr4d(1, 4, 4, GIMAGE_L8, l)},
      {"c/l2.gtx", Kr4d(1, 2, 2, GIMAGE_L8, {1, 2, 3, 4})},
      {"c/l1.gtx", Kr4d(1, 1, 1, GIMAGE_L8, {9})},
      {"c/q.gtx", Kr4d(1, 2, 2, GIMAGE_8888, q)},
      {"c/c888.gtx", Kr4d(1, 2, 2, GIMAGE_888, q)},
      {"c/n.dds", imgtest::AsString(imgtest::MakeDDS(4, 4, 1, "DXT1", 0, imgtest::ChainBlocks({1}, 8, 3)))},
      // A normal map of three levels (8 x 8, 4 x 4, 2 x 2) in two-channel blocks.
      {"c/n3.dds", imgtest::AsString(imgtest::MakeDDS(8, 8, 3, "ATI2", 0, imgtest::ChainBlocks({4, 1, 1}, 16, 5)))},
      // Two levels in a compression no decoder reads.
      {"c/u.dds", imgtest::AsString(imgtest::MakeDDS(8, 8, 2, "ZZZZ", 0, imgtest::ChainBlocks({4, 1}, 16, 9)))},
      {"c/t.pvr", Pvr4x4()},
      // A description itself: luminance and alpha of two bytes a texel.
      {"c/la.gtx", "GTX!GIMAGE_L8A8\r\nc/l8.gtx\r\nc/l8.gtx"},
      // A header declaring the largest image, without its texels.
      {"c/big.gtx", Kr4d(1, kGtxImageSide, kGtxImageSide, GIMAGE_8888, {})},
  };
}

}  // namespace kesfuzz
