/*
 * Places each mip level of each array slice in one memory image, tightly packed, with no padding
 * between rows, levels or slices.
 */
#include "platform/d3d11/layout.h"

#include <algorithm>

namespace kd3d11 {

// Halves, rounding down, until 1 is reached: 5 goes 5, 2, 1 and gives 3. An argument of 0 gives 1.
UINT FullMipCount(UINT largest) {
  UINT levels = 1;
  while (largest > 1) {
    largest >>= 1;
    ++levels;
  }
  return levels;
}

TextureLayout::TextureLayout(const TextureDesc& desc, const FormatInfo& format) : m_mipLevels(desc.mipLevels) {
  m_subresources.reserve(static_cast<size_t>(desc.mipLevels) * desc.arraySize);
  for (UINT slice = 0; slice < desc.arraySize; ++slice) {
    for (UINT mip = 0; mip < desc.mipLevels; ++mip) {
      SubresourceLayout s;
      s.width = std::max(desc.width >> mip, 1u);
      s.height = std::max(desc.height >> mip, 1u);
      s.depth = std::max(desc.depth >> mip, 1u);
      if (format.compressed) {
        // Part blocks count as whole ones: 5 texels need (5 + 3) / 4 = 2 blocks, and a 1x1 level
        // still takes one.
        s.rowPitch = ((s.width + 3) / 4) * format.bytes;
        s.rows = (s.height + 3) / 4;
      } else {
        s.rowPitch = s.width * format.bytes;
        s.rows = s.height;
      }
      s.depthPitch = s.rowPitch * s.rows;
      s.size = static_cast<size_t>(s.depthPitch) * s.depth;
      s.offset = m_total;
      m_total += s.size;
      m_subresources.push_back(s);
    }
  }
}

}  // namespace kd3d11
