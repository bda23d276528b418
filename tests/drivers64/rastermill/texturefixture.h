#pragma once
// Images and DDS files made in code for the texture tests.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gk/gimage.h"

namespace rmtest {

// Gives the image its own copy of the bytes (freed by the image); none
// without bytes.
inline void FillImage(GImage& image, int32_t format, int32_t shift, int32_t width, int32_t height,
                      const std::vector<uint8_t>& bytes) {
  image.Free();
  image.format = format;
  image.shift = shift;
  image.width = width;
  image.height = height;
  image.count = static_cast<int32_t>(bytes.size());
  if (bytes.empty()) return;  // no texels: a texture made empty
  image.ptr = std::malloc(bytes.size());
  std::memcpy(image.ptr, bytes.data(), bytes.size());
}

// A DDS file under construction: the fields the loader reads, then texels.
struct DdsBuilder {
  uint32_t headerSize = 124;
  uint32_t flags = 0x1007;  // caps, height, width, pixel format
  uint32_t width = 4;
  uint32_t height = 4;
  uint32_t depth = 0;
  uint32_t mipCount = 1;
  uint32_t pfFlags = 0x4;  // FOURCC
  std::string fourCC = "DXT1";
  uint32_t bitCount = 0;
  uint32_t masks[4] = {};
  uint32_t caps2 = 0;
  bool dx10 = false;
  uint32_t dxgiFormat = 0;
  uint32_t dimension = 3;
  uint32_t miscFlags = 0;
  uint32_t arraySize = 1;
  std::vector<uint8_t> texels;

  static void Put(std::vector<uint8_t>& out, size_t at, uint32_t v) { std::memcpy(out.data() + at, &v, 4); }

  std::vector<uint8_t> Build() const {
    std::vector<uint8_t> out(128 + (dx10 ? 20 : 0), 0);
    Put(out, 0, 0x20534444);
    Put(out, 4, headerSize);
    Put(out, 8, flags);
    Put(out, 12, height);
    Put(out, 16, width);
    Put(out, 24, depth);
    Put(out, 28, mipCount);
    Put(out, 76, 32);
    Put(out, 80, pfFlags);
    const std::string code = dx10 ? "DX10" : fourCC;
    if (code.size() == 4) std::memcpy(out.data() + 84, code.data(), 4);
    Put(out, 88, bitCount);
    for (int i = 0; i < 4; ++i) Put(out, 92 + 4 * i, masks[i]);
    Put(out, 112, caps2);
    if (dx10) {
      Put(out, 128, dxgiFormat);
      Put(out, 132, dimension);
      Put(out, 136, miscFlags);
      Put(out, 140, arraySize);
    }
    out.insert(out.end(), texels.begin(), texels.end());
    return out;
  }
};

// Bytes of a BC1 chain of the given levels from width x height.
inline size_t Bc1ChainBytes(uint32_t width, uint32_t height, uint32_t levels) {
  size_t bytes = 0;
  for (uint32_t k = 0; k < levels; ++k) {
    bytes += size_t{std::max(1u, (width + 3) / 4)} * std::max(1u, (height + 3) / 4) * 8;
    width = width > 1 ? width / 2 : 1;
    height = height > 1 ? height / 2 : 1;
  }
  return bytes;
}

}  // namespace rmtest
