// The DDS branch of texture creation. Every count and size in the headers is
// checked before it sizes anything, and the layout arithmetic is 64-bit, so
// a file that lies about its levels is refused rather than read past.
#include "drivers64/rastermill/ddstexture.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace rastermill {
namespace {

constexpr uint32_t kDdsdHeight = 0x2;
constexpr uint32_t kDdsdDepth = 0x800000;
constexpr uint32_t kDdpfAlpha = 0x2;
constexpr uint32_t kDdpfFourCC = 0x4;
constexpr uint32_t kDdpfRgb = 0x40;
constexpr uint32_t kDdpfLuminance = 0x20000;
constexpr uint32_t kCaps2Cube = 0x200;
constexpr uint32_t kCaps2AllFaces = 0xfe00;  // the cube bit and the six faces
// A side of 16384 halves down to 1 in 15 levels, so no chain within the size limits needs more.
constexpr uint32_t kMaxMipCount = 15;
constexpr uint32_t kMaxArraySize = 2048;
constexpr uint32_t kMax2DSide = 16384;
constexpr uint32_t kMax3DSide = 2048;

// Copying avoids a read through a misaligned pointer. The caller must have checked that 4 bytes
// are there.
uint32_t U32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The first letter goes in the lowest byte, as U32 reads it on a little-endian machine: "DXT1" is
// 0x31545844. The casts to uint8_t keep a negative char from spreading its sign.
constexpr uint32_t FourCC(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) | static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}

struct MaskRow {
  uint32_t bits, r, g, b, a;
  DXGI_FORMAT format;
};

// A row must match in bit count and in all four masks. The alpha mask alone separates B8G8R8A8
// from B8G8R8X8, and a layout not listed, such as 24-bit colour, comes out as unknown.
constexpr MaskRow kRgbRows[] = {
    {32, 0xff, 0xff00, 0xff0000, 0xff000000, DXGI_FORMAT_R8G8B8A8_UNORM},
    {32, 0xff0000, 0xff00, 0xff, 0xff000000, DXGI_FORMAT_B8G8R8A8_UNORM},
    {32, 0xff0000, 0xff00, 0xff, 0, DXGI_FORMAT_B8G8R8X8_UNORM},
    {32, 0x3ff00000, 0xffc00, 0x3ff, 0xc0000000, DXGI_FORMAT_R10G10B10A2_UNORM},
    {32, 0xffff, 0xffff0000, 0, 0, DXGI_FORMAT_R16G16_UNORM},
    {32, 0xffffffff, 0, 0, 0, DXGI_FORMAT_R32_FLOAT},
    {16, 0x7c00, 0x3e0, 0x1f, 0x8000, DXGI_FORMAT_B5G5R5A1_UNORM},
    {16, 0xf800, 0x7e0, 0x1f, 0, DXGI_FORMAT_B5G6R5_UNORM},
};
// Luminance lands in the red channel; where 8-bit alpha sits beside it, the alpha lands in green,
// and a shader has to read it there.
constexpr MaskRow kLuminanceRows[] = {
    {8, 0xff, 0, 0, 0, DXGI_FORMAT_R8_UNORM},
    {16, 0xffff, 0, 0, 0, DXGI_FORMAT_R16_UNORM},
    {16, 0xff, 0, 0, 0xff00, DXGI_FORMAT_R8G8_UNORM},
};

DXGI_FORMAT FromMasks(const uint8_t* pf, const MaskRow* rows, size_t count) {
  const uint32_t bits = U32(pf + 12);
  const uint32_t r = U32(pf + 16), g = U32(pf + 20), b = U32(pf + 24), a = U32(pf + 28);
  for (size_t i = 0; i < count; ++i)
    if (rows[i].bits == bits && rows[i].r == r && rows[i].g == g && rows[i].b == b && rows[i].a == a)
      return rows[i].format;
  return DXGI_FORMAT_UNKNOWN;
}

// DXT2 and DXT4 share the formats of DXT3 and DXT5, so the fact that their colour is premultiplied
// by alpha is not passed on. The plain numbers serve files that store a format number in place of
// four letters.
DXGI_FORMAT FromFourCC(uint32_t code) {
  switch (code) {
    case FourCC('D', 'X', 'T', '1'):
      return DXGI_FORMAT_BC1_UNORM;
    case FourCC('D', 'X', 'T', '2'):
    case FourCC('D', 'X', 'T', '3'):
      return DXGI_FORMAT_BC2_UNORM;
    case FourCC('D', 'X', 'T', '4'):
    case FourCC('D', 'X', 'T', '5'):
      return DXGI_FORMAT_BC3_UNORM;
    case FourCC('A', 'T', 'I', '1'):
    case FourCC('B', 'C', '4', 'U'):
      return DXGI_FORMAT_BC4_UNORM;
    case FourCC('B', 'C', '4', 'S'):
      return DXGI_FORMAT_BC4_SNORM;
    case FourCC('A', 'T', 'I', '2'):
    case FourCC('B', 'C', '5', 'U'):
      return DXGI_FORMAT_BC5_UNORM;
    case FourCC('B', 'C', '5', 'S'):
      return DXGI_FORMAT_BC5_SNORM;
    case FourCC('R', 'G', 'B', 'G'):
      return DXGI_FORMAT_R8G8_B8G8_UNORM;
    case FourCC('G', 'R', 'G', 'B'):
      return DXGI_FORMAT_G8R8_G8B8_UNORM;
    case 36:
      return DXGI_FORMAT_R16G16B16A16_UNORM;
    case 110:
      return DXGI_FORMAT_R16G16B16A16_SNORM;
    case 111:
      return DXGI_FORMAT_R16_FLOAT;
    case 112:
      return DXGI_FORMAT_R16G16_FLOAT;
    case 113:
      return DXGI_FORMAT_R16G16B16A16_FLOAT;
    case 114:
      return DXGI_FORMAT_R32_FLOAT;
    case 115:
      return DXGI_FORMAT_R32G32_FLOAT;
    case 116:
      return DXGI_FORMAT_R32G32B32A32_FLOAT;
    default:
      return DXGI_FORMAT_UNKNOWN;
  }
}

bool BlockCompressed(uint32_t f) { return (f >= 70 && f <= 84) || (f >= 94 && f <= 99); }

// Bytes in one row of blocks or texels, and the number of such rows.
void LevelPitch(uint32_t format, uint32_t w, uint32_t h, uint64_t& rowBytes, uint64_t& rows) {
  if (BlockCompressed(format)) {
    // BC1 and BC4 blocks take 8 bytes, the others 16. A 5 by 5 BC1 level is (5 + 3) / 4 = 2 blocks
    // across and 2 down: 2 rows of 16 bytes. A 1 by 1 level still takes a whole block.
    const uint64_t blockBytes = (format <= 72 || (format >= 79 && format <= 81)) ? 8 : 16;
    const uint64_t across = w == 0 ? 0 : std::max<uint64_t>(1, (uint64_t{w} + 3) / 4);
    rowBytes = across * blockBytes;
    rows = h == 0 ? 0 : std::max<uint64_t>(1, (uint64_t{h} + 3) / 4);
  } else if (format == 68 || format == 69) {
    // Two texels share 4 bytes, so an odd width rounds up: 5 texels take 3 pairs, or 12 bytes.
    rowBytes = ((uint64_t{w} + 1) / 2) * 4;
    rows = h;
  } else {
    rowBytes = (uint64_t{w} * DxgiBitsPerPixel(static_cast<DXGI_FORMAT>(format)) + 7) / 8;
    rows = h;
  }
}

uint32_t Half(uint32_t v) { return v > 1 ? v / 2 : 1; }

// The largest side a device of this feature level is sure to take.
uint32_t RetrySize(D3D_FEATURE_LEVEL level, const DdsDescription& d) {
  const bool is3D = d.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D;
  if (level <= D3D_FEATURE_LEVEL_9_2) return d.cube ? 512 : is3D ? 256 : 2048;
  if (level == D3D_FEATURE_LEVEL_9_3) return is3D ? 256 : 4096;
  return is3D ? 2048 : 8192;
}

// Makes the texture and its view from the levels the layout kept. Both outputs are replaced only
// when both objects exist, so a failed try leaves them alone and LoadDdsTexture can call again;
// desc is rewritten either way.
HRESULT CreateResource(ID3D11Device* device, const DdsDescription& d, const DdsLayout& layout,
                       ComRef<ID3D11Resource>& texture, ComRef<ID3D11ShaderResourceView>& view,
                       D3D11_TEXTURE2D_DESC& desc) {
  const UINT levels = d.mipCount - layout.skipped;
  // Runs slice by slice with the levels of each in order, as D3D11 numbers subresources; it must
  // hold levels times arraySize entries.
  const D3D11_SUBRESOURCE_DATA* initial = layout.subresources.data();
  D3D11_SHADER_RESOURCE_VIEW_DESC srv{};
  srv.Format = d.format;
  desc = D3D11_TEXTURE2D_DESC{};
  desc.Width = layout.width;
  desc.Height = 1;
  desc.MipLevels = levels;
  desc.ArraySize = d.arraySize;
  desc.Format = d.format;
  desc.SampleDesc = {1, 0};
  desc.Usage = D3D11_USAGE_DEFAULT;
  desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
  HRESULT hr = E_FAIL;
  ComRef<ID3D11Resource> made;
  switch (d.dimension) {
    case D3D11_RESOURCE_DIMENSION_TEXTURE1D: {
      const D3D11_TEXTURE1D_DESC t{
          layout.width, levels, d.arraySize, d.format, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0};
      ComRef<ID3D11Texture1D> tex;
      hr = device->CreateTexture1D(&t, initial, tex.Out());
      // The reference moves from the typed holder to the base one without a change in its count.
      if (SUCCEEDED(hr)) *made.Out() = tex.Detach();
      if (d.arraySize > 1) {
        srv.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE1DARRAY;
        srv.Texture1DArray = {0, levels, 0, d.arraySize};
      } else {
        srv.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE1D;
        srv.Texture1D = {0, levels};
      }
      break;
    }
    case D3D11_RESOURCE_DIMENSION_TEXTURE3D: {
      const D3D11_TEXTURE3D_DESC t{layout.width,
                                   layout.height,
                                   layout.depth,
                                   levels,
                                   d.format,
                                   D3D11_USAGE_DEFAULT,
                                   D3D11_BIND_SHADER_RESOURCE,
                                   0,
                                   0};
      ComRef<ID3D11Texture3D> tex;
      hr = device->CreateTexture3D(&t, initial, tex.Out());
      if (SUCCEEDED(hr)) *made.Out() = tex.Detach();
      srv.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE3D;
      srv.Texture3D = {0, levels};
      break;
    }
    default: {
      desc.Height = layout.height;
      desc.MiscFlags = d.cube ? D3D11_RESOURCE_MISC_TEXTURECUBE : 0;
      ComRef<ID3D11Texture2D> tex;
      hr = device->CreateTexture2D(&desc, initial, tex.Out());
      if (SUCCEEDED(hr)) *made.Out() = tex.Detach();
      // arraySize counts faces while the view counts cubes: 12 faces are an array of 2 cubes.
      // Exactly 6 faces take the plain cube view below.
      if (d.cube && d.arraySize > 6) {
        srv.ViewDimension = D3D11_SRV_DIMENSION_TEXTURECUBEARRAY;
        srv.TextureCubeArray = {0, levels, 0, d.arraySize / 6};
      } else if (d.cube) {
        srv.ViewDimension = D3D11_SRV_DIMENSION_TEXTURECUBE;
        srv.TextureCube = {0, levels};
      } else if (d.arraySize > 1) {
        srv.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2DARRAY;
        srv.Texture2DArray = {0, levels, 0, d.arraySize};
      } else {
        srv.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
        srv.Texture2D = {0, levels};
      }
      break;
    }
  }
  if (FAILED(hr)) return hr;
  if (!made) return E_FAIL;
  ComRef<ID3D11ShaderResourceView> v;
  hr = device->CreateShaderResourceView(made.Get(), &srv, v.Out());
  if (FAILED(hr) || !v) return FAILED(hr) ? hr : E_FAIL;
  texture = std::move(made);
  view = std::move(v);
  return S_OK;
}

}  // namespace

// Fills out with pointers into data, which must outlive it. After a false answer out may be half
// filled and must not be used.
bool SplitDdsFile(const void* data, size_t size, DdsFile& out) {
  const auto* p = static_cast<const uint8_t*>(data);
  if (!p || size < 4 + kDdsHeaderBytes) return false;
  if (U32(p) != kDdsMagic || U32(p + 4) != kDdsHeaderBytes || U32(p + 4 + 72) != 32) return false;
  out.header = p + 4;
  out.extension = nullptr;
  size_t start = 4 + kDdsHeaderBytes;
  // With the standard 124-byte header the texels begin at byte 128, or at 148 when the "DX10" code
  // announces the 20-byte extension.
  if ((U32(out.header + 76) & kDdpfFourCC) && U32(out.header + 80) == FourCC('D', 'X', '1', '0')) {
    if (size < start + kDdsExtensionBytes) return false;
    out.extension = p + start;
    start += kDdsExtensionBytes;
  }
  out.texels = p + start;
  out.texelBytes = size - start;
  return true;
}

DXGI_FORMAT DdsPixelFormatToDxgi(const uint8_t* pf) {
  const uint32_t flags = U32(pf + 4);
  // The first flag that matches decides, so a file with both the RGB and the FourCC flag set is
  // read by its masks.
  if (flags & kDdpfRgb) return FromMasks(pf, kRgbRows, std::size(kRgbRows));
  if (flags & kDdpfLuminance) return FromMasks(pf, kLuminanceRows, std::size(kLuminanceRows));
  if (flags & kDdpfAlpha) return U32(pf + 12) == 8 ? DXGI_FORMAT_A8_UNORM : DXGI_FORMAT_UNKNOWN;
  if (flags & kDdpfFourCC) return FromFourCC(U32(pf + 8));
  return DXGI_FORMAT_UNKNOWN;
}

// The ranges follow the numbering of DXGI_FORMAT. For block formats the result is the average per
// texel: a BC1 block of 8 bytes over 16 texels gives 4. ReadDdsDescription refuses an extension
// whose format gives 0.
uint32_t DxgiBitsPerPixel(DXGI_FORMAT format) {
  const auto f = static_cast<uint32_t>(format);
  if (f >= 1 && f <= 4) return 128;
  if (f >= 5 && f <= 8) return 96;
  if (f >= 9 && f <= 22) return 64;
  if (f >= 23 && f <= 47) return 32;
  if (f >= 48 && f <= 59) return 16;
  if (f >= 60 && f <= 65) return 8;
  if (f == 66) return 1;
  if (f >= 67 && f <= 69) return 32;
  if (f >= 70 && f <= 72) return 4;
  if (f >= 73 && f <= 78) return 8;
  if (f >= 79 && f <= 81) return 4;
  if (f >= 82 && f <= 84) return 8;
  if (f == 85 || f == 86) return 16;
  if (f >= 87 && f <= 93) return 32;
  if (f >= 94 && f <= 99) return 8;
  return 0;
}

// Takes format and shape from the extension if there is one, otherwise from the older header
// fields. d is reset first, and after a false answer its contents are not to be used.
bool ReadDdsDescription(const uint8_t* header, const uint8_t* extension, DdsDescription& d) {
  const uint32_t flags = U32(header + 4);
  d = DdsDescription{};
  d.height = U32(header + 8);
  d.width = U32(header + 12);
  d.depth = U32(header + 20);
  d.mipCount = U32(header + 24);
  if (d.mipCount == 0) d.mipCount = 1;
  if (extension) {
    d.format = static_cast<DXGI_FORMAT>(U32(extension));
    d.arraySize = U32(extension + 12);
    if (d.arraySize == 0 || DxgiBitsPerPixel(d.format) == 0) return false;
    switch (U32(extension + 4)) {
      case D3D11_RESOURCE_DIMENSION_TEXTURE1D:
        if ((flags & kDdsdHeight) && d.height != 1) return false;
        d.dimension = D3D11_RESOURCE_DIMENSION_TEXTURE1D;
        d.height = d.depth = 1;
        break;
      case D3D11_RESOURCE_DIMENSION_TEXTURE2D:
        d.dimension = D3D11_RESOURCE_DIMENSION_TEXTURE2D;
        if (U32(extension + 8) & D3D11_RESOURCE_MISC_TEXTURECUBE) {
          if (d.arraySize > kMaxArraySize) return false;  // before it is multiplied
          // From here the count is in faces: 341 cubes make 2046 and pass the final limit, 342
          // make 2052 and are refused there. Without the check above, 715827883 cubes would wrap
          // round to 2 faces.
          d.arraySize *= 6;
          d.cube = true;
        }
        d.depth = 1;
        break;
      case D3D11_RESOURCE_DIMENSION_TEXTURE3D:
        if (!(flags & kDdsdDepth) || d.arraySize != 1) return false;
        d.dimension = D3D11_RESOURCE_DIMENSION_TEXTURE3D;
        break;
      default:
        return false;
    }
  } else {
    d.format = DdsPixelFormatToDxgi(header + 72);
    if (d.format == DXGI_FORMAT_UNKNOWN) return false;
    // The depth flag wins over the cube bit. A file with neither keeps the dimension and array
    // size that DdsDescription starts with.
    if (flags & kDdsdDepth) {
      d.dimension = D3D11_RESOURCE_DIMENSION_TEXTURE3D;
    } else {
      const uint32_t caps2 = U32(header + 108);
      if (caps2 & kCaps2Cube) {
        // A cube texture needs all six faces, so a file that holds only some of them is refused.
        if ((caps2 & kCaps2AllFaces) != kCaps2AllFaces) return false;
        d.arraySize = 6;
        d.cube = true;
      }
      d.depth = 1;
    }
  }
  if (d.mipCount > kMaxMipCount) return false;
  // No texture has a side of 0; refusing it here keeps every laid-out level
  // inside the file.
  if (d.width == 0 || d.height == 0 || d.depth == 0) return false;
  switch (d.dimension) {
    case D3D11_RESOURCE_DIMENSION_TEXTURE1D:
      return d.arraySize <= kMaxArraySize && d.width <= kMax2DSide;
    case D3D11_RESOURCE_DIMENSION_TEXTURE3D:
      return d.arraySize == 1 && d.width <= kMax3DSide && d.height <= kMax3DSide && d.depth <= kMax3DSide;
    default:
      return d.arraySize <= kMaxArraySize && d.width <= kMax2DSide && d.height <= kMax2DSide;
  }
}

bool DdsSubresourceLayout(const DdsDescription& d, uint32_t maxSize, size_t dataSize, const uint8_t* data,
                          DdsLayout& out) {
  out = DdsLayout{};
  out.subresources.reserve(static_cast<size_t>(d.arraySize) * d.mipCount);
  uint64_t offset = 0;
  for (uint32_t slice = 0; slice < d.arraySize; ++slice) {
    // Each slice starts again at full size, because the file stores the whole mip chain of one
    // slice before the next slice.
    uint32_t w = d.width, h = d.height, z = d.depth;
    uint32_t skipped = 0;
    for (uint32_t level = 0; level < d.mipCount; ++level) {
      uint64_t rowBytes = 0, rows = 0;
      LevelPitch(d.format, w, h, rowBytes, rows);
      // Within the limits of ReadDdsDescription this cannot overflow, but it does need 64 bits:
      // 16384 texels of 16 bytes over 16384 rows is 2^32 bytes.
      const uint64_t bytes = rowBytes * rows * z;
      // Comparing with what is left avoids a sum that could wrap: with 100 bytes, 80 of them used,
      // a 30-byte level is more than the 20 remaining and the file is refused.
      if (bytes > dataSize - offset) return false;  // offset never passes dataSize
      // A level is kept once all its sides fit: with maxSize 300, a 1024 square skips 1024 and 512
      // and starts at 256. A file with a single level is kept at any size, as it has nothing
      // smaller to fall back on.
      const bool used = d.mipCount == 1 || maxSize == 0 || (maxSize >= w && maxSize >= h && maxSize >= z);
      if (used) {
        if (out.subresources.empty()) {
          out.width = w;
          out.height = h;
          out.depth = z;
        }
        // The pitch fields are 32 bits wide, so a slice of 2^32 bytes is clamped to the largest
        // UINT.
        out.subresources.push_back(
            {data + offset, static_cast<UINT>(rowBytes), static_cast<UINT>(std::min<uint64_t>(rowBytes * rows, ~0u))});
      } else {
        ++skipped;
      }
      // Skipped levels still take up bytes in the file, so the offset moves past them too.
      offset += bytes;
      w = Half(w), h = Half(h), z = Half(z);
    }
    // Slices share one size, so each skips the same number of levels and the last count holds for
    // all.
    out.skipped = skipped;
  }
  return !out.subresources.empty();
}

HRESULT LoadDdsTexture(ID3D11Device* device, const DdsFile& file, uint32_t maxSize, ComRef<ID3D11Resource>& texture,
                       ComRef<ID3D11ShaderResourceView>& view, D3D11_TEXTURE2D_DESC& desc) {
  DdsDescription d;
  if (!device || !ReadDdsDescription(file.header, file.extension, d)) return E_FAIL;
  DdsLayout layout;
  if (!DdsSubresourceLayout(d, maxSize, file.texelBytes, file.texels, layout)) return E_FAIL;
  HRESULT hr = CreateResource(device, d, layout, texture, view, desc);
  // If the device calls the full size invalid, one more try leaves out the levels above RetrySize:
  // a 16384 square with 15 levels on feature level 11_0 then starts at 8192 with 14. A limit set
  // by the caller or a file with one level gets no second try.
  if (hr == E_INVALIDARG && maxSize == 0 && d.mipCount > 1) {
    if (!DdsSubresourceLayout(d, RetrySize(device->GetFeatureLevel(), d), file.texelBytes, file.texels, layout))
      return E_FAIL;
    hr = CreateResource(device, d, layout, texture, view, desc);
  }
  return hr;
}

}  // namespace rastermill
