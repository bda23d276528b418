#pragma once
// The driver's texture, which the host holds as an opaque GKGLTexture, and
// the depth buffers that render targets share by size.
#include <cstdint>

#include "drivers64/rastermill/comref.h"
#include "platform/d3d11/d3d11.h"

namespace rastermill {

// Load flags of a texture.
constexpr uint32_t kLoadMipmapped = 0x1;
constexpr uint32_t kLoadRenderTarget = 0x2;
constexpr uint32_t kLoadRefused = 0x4;
constexpr uint32_t kLoadDynamic = 0x8;
constexpr uint32_t kLoadFullResolution = 0x10;
constexpr uint32_t kLoadFrameSize = 0x40;
constexpr uint32_t kLoadMultisampled = 0x800;
constexpr uint32_t kLoadNoDepth = 0x1000;
constexpr uint32_t kLoadTypeless = 0x2000;

struct TextureRecord {
  ComRef<ID3D11Resource> texture;         // 2-D; a DDS file may give 1-D or 3-D
  ComRef<ID3D11Texture2D> singleSample;   // of a multisampled render target
  ComRef<ID3D11ShaderResourceView> view;  // on the single-sample copy when there is one
  ComRef<ID3D11RenderTargetView> targetView;
  int32_t formatId = 0;
  uint32_t flags = 0;
  ComRef<ID3D11SamplerState> sampler;  // a reference of its own to a cached sampler
  float gtxValue = 1.0f;
  // For a 1-D or 3-D DDS texture: its width, height 1 and its level count.
  D3D11_TEXTURE2D_DESC desc{};
  uint32_t mipLevels = 0;
  D3D11_TEXTURE_ADDRESS_MODE addressU = D3D11_TEXTURE_ADDRESS_WRAP;
  D3D11_TEXTURE_ADDRESS_MODE addressV = D3D11_TEXTURE_ADDRESS_WRAP;
  D3D11_TEXTURE_ADDRESS_MODE addressW = D3D11_TEXTURE_ADDRESS_WRAP;
  D3D11_FILTER filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
};

struct DepthBufferRecord {
  D3D11_TEXTURE2D_DESC desc{};
  ComRef<ID3D11Texture2D> texture;
  ComRef<ID3D11DepthStencilView> view;
};

}  // namespace rastermill
