#pragma once
// Sampler states shared by every texture with the same filter and address
// bits of its load flags.
#include <cstdint>
#include <map>

#include "drivers64/rastermill/comref.h"
#include "platform/d3d11/d3d11.h"

namespace rastermill {

// The part of the load flags a sampler depends on: filter mode (bits 26-28)
// and clamping of W, V, U (bits 29-31).
constexpr uint32_t kSamplerKeyMask = 0xfc000000u;
constexpr uint32_t FilterModeOf(uint32_t flags) { return (flags >> 26) & 7; }

// The filter of a filter mode under the "mipmapfiltering" and
// "texturefiltering" settings.
D3D11_FILTER SelectFilter(uint32_t filterMode, int32_t mipmapFiltering, int32_t textureFiltering);
// The anisotropy a texture of these load flags samples with.
UINT MaxAnisotropyFor(uint32_t flags, int32_t textureFiltering, D3D_FEATURE_LEVEL level);
// Clamp where the flag bit is set, else wrap.
D3D11_TEXTURE_ADDRESS_MODE AddressMode(uint32_t flags, int bit);

class SamplerCache {
 public:
  // The cached sampler of the key, made from the filter, the key's address
  // bits and the anisotropy on a miss; null when the device refuses it. The
  // cache keeps its own reference; the caller adds one if it keeps it.
  ID3D11SamplerState* Get(ID3D11Device* device, uint32_t key, D3D11_FILTER filter, UINT maxAnisotropy);
  void Clear() { m_samplers.clear(); }
  size_t Size() const { return m_samplers.size(); }

 private:
  std::map<uint32_t, ComRef<ID3D11SamplerState>> m_samplers;
};

}  // namespace rastermill
