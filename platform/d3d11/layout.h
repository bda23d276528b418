#pragma once
// The shape of a texture in memory: its levels and array slices, the way
// Map and the initial data see them (rows of texels or of 4x4 blocks).
#include <cstddef>
#include <vector>

#include "platform/d3d11/d3d11.h"
#include "platform/d3d11/formats.h"

namespace kd3d11 {

// One description for all three texture dimensions.
struct TextureDesc {
  D3D11_RESOURCE_DIMENSION dimension = D3D11_RESOURCE_DIMENSION_TEXTURE2D;
  UINT width = 1;
  UINT height = 1;
  UINT depth = 1;
  UINT mipLevels = 1;
  UINT arraySize = 1;
  DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
  DXGI_SAMPLE_DESC sample = {1, 0};
  D3D11_USAGE usage = D3D11_USAGE_DEFAULT;
  UINT bindFlags = 0;
  UINT cpuAccessFlags = 0;
  UINT miscFlags = 0;
};

struct SubresourceLayout {
  size_t offset = 0;  // within the texture's memory image
  UINT width = 0;     // texels of the level
  UINT height = 0;
  UINT depth = 0;
  UINT rowPitch = 0;  // bytes of one row of texels or blocks
  UINT rows = 0;      // rows of texels or blocks
  UINT depthPitch = 0;
  size_t size = 0;  // depthPitch x depth
};

// Number of levels of a full chain for the largest dimension.
UINT FullMipCount(UINT largest);

class TextureLayout {
 public:
  TextureLayout(const TextureDesc& desc, const FormatInfo& format);
  UINT Count() const { return static_cast<UINT>(m_subresources.size()); }
  const SubresourceLayout& At(UINT subresource) const { return m_subresources[subresource]; }
  size_t TotalSize() const { return m_total; }
  UINT MipLevels() const { return m_mipLevels; }

 private:
  std::vector<SubresourceLayout> m_subresources;  // slice-major, as subresource numbers go
  size_t m_total = 0;
  UINT m_mipLevels = 1;
};

}  // namespace kd3d11
