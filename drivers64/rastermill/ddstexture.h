#pragma once
// DDS files handed to the driver undecoded: the header checks, the pixel
// formats it reads, the layout of the stored levels and slices, and the
// texture made from them (1-D, 2-D, cube or 3-D, with a view over all the
// levels it keeps).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "drivers64/rastermill/comref.h"
#include "platform/d3d11/d3d11.h"

namespace rastermill {

constexpr uint32_t kDdsMagic = 0x20534444;  // "DDS "
constexpr size_t kDdsHeaderBytes = 124;
constexpr size_t kDdsExtensionBytes = 20;

// What the headers say, once checked.
struct DdsDescription {
  D3D11_RESOURCE_DIMENSION dimension = D3D11_RESOURCE_DIMENSION_TEXTURE2D;
  DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t depth = 1;
  uint32_t mipCount = 1;
  uint32_t arraySize = 1;  // six per cube
  bool cube = false;
};

// The levels a load keeps: one entry per slice and kept level, slice by
// slice, pointing into the file; the size of the first kept level.
struct DdsLayout {
  std::vector<D3D11_SUBRESOURCE_DATA> subresources;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t depth = 0;
  uint32_t skipped = 0;
};

// A whole DDS file split into its headers and texels; false when it is too
// short, the magic or either size field is wrong.
struct DdsFile {
  const uint8_t* header = nullptr;     // the 124 bytes after the magic
  const uint8_t* extension = nullptr;  // the 20-byte "DX10" header, or null
  const uint8_t* texels = nullptr;
  size_t texelBytes = 0;
};
bool SplitDdsFile(const void* data, size_t size, DdsFile& out);

// The DXGI format of a DDS pixel format (the 32 bytes at offset 72 of the
// header); DXGI_FORMAT_UNKNOWN when it is not one the driver reads.
DXGI_FORMAT DdsPixelFormatToDxgi(const uint8_t* pixelFormat);
// Bits per pixel of a DXGI format; 0 for a format the loader does not take.
uint32_t DxgiBitsPerPixel(DXGI_FORMAT format);
// Reads and checks the header (and extension header): dimension, format,
// sizes and the limits of each kind of texture.
bool ReadDdsDescription(const uint8_t* header, const uint8_t* extension, DdsDescription& out);
// Lays out every slice's levels over the texels, keeping the levels that
// fit in maxSize (0: all). False when the data ends inside a level or no
// level is kept.
bool DdsSubresourceLayout(const DdsDescription& d, uint32_t maxSize, size_t dataSize, const uint8_t* data,
                          DdsLayout& out);

// The texture and its view from a split file. A refusal by the device for
// an invalid argument is tried once more with the largest size of the
// device's feature level when maxSize is 0 and the file has several levels.
// The texture's 2-D description (a 1-D or 3-D texture: width, height 1,
// its level count) is written to desc.
HRESULT LoadDdsTexture(ID3D11Device* device, const DdsFile& file, uint32_t maxSize, ComRef<ID3D11Resource>& texture,
                       ComRef<ID3D11ShaderResourceView>& view, D3D11_TEXTURE2D_DESC& desc);

}  // namespace rastermill
