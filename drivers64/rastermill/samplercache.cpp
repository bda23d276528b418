/*
 * Maps load flags and filter settings to Direct3D 11 sampler values and keeps one sampler state
 * per key. SelectFilter and MaxAnisotropyFor give values that fit the filter and anisotropy
 * parameters of SamplerCache::Get, which takes the address modes from the key itself.
 */
#include "drivers64/rastermill/samplercache.h"

#include <cfloat>

namespace rastermill {

D3D11_FILTER SelectFilter(uint32_t mode, int32_t mipmapFiltering, int32_t textureFiltering) {
  if (mode == 4) return mipmapFiltering == 1 ? D3D11_FILTER_MIN_MAG_MIP_POINT : D3D11_FILTER_MIN_MAG_POINT_MIP_LINEAR;
  if (mode == 6) return textureFiltering >= 2 ? D3D11_FILTER_ANISOTROPIC : D3D11_FILTER_MIN_MAG_MIP_LINEAR;
  // Tested before anisotropy, so a mipmapFiltering of 1 wins even when textureFiltering is 2.
  if (mipmapFiltering == 1) return D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT;
  if (textureFiltering >= 2 && mode != 3) return D3D11_FILTER_ANISOTROPIC;
  return D3D11_FILTER_MIN_MAG_MIP_LINEAR;
}

UINT MaxAnisotropyFor(uint32_t flags, int32_t textureFiltering, D3D_FEATURE_LEVEL level) {
  if (textureFiltering < 2 || FilterModeOf(flags) == 3) return 1;
  return level == D3D_FEATURE_LEVEL_9_1 ? 2 : 16;
}

D3D11_TEXTURE_ADDRESS_MODE AddressMode(uint32_t flags, int bit) {
  return (flags >> bit) & 1 ? D3D11_TEXTURE_ADDRESS_CLAMP : D3D11_TEXTURE_ADDRESS_WRAP;
}

ID3D11SamplerState* SamplerCache::Get(ID3D11Device* device, uint32_t key, D3D11_FILTER filter, UINT maxAnisotropy) {
  // A hit ignores filter and maxAnisotropy, so after either changes for a key, Clear must run
  // before the new values take effect.
  const auto found = m_samplers.find(key);
  if (found != m_samplers.end()) return found->second.Get();
  if (!device) return nullptr;
  D3D11_SAMPLER_DESC desc{};
  desc.Filter = filter;
  desc.AddressU = AddressMode(key, 31);
  desc.AddressV = AddressMode(key, 30);
  desc.AddressW = AddressMode(key, 29);
  desc.MipLODBias = 0;
  desc.MaxAnisotropy = maxAnisotropy;
  desc.ComparisonFunc = D3D11_COMPARISON_NEVER;
  for (float& c : desc.BorderColor) c = 1.0f;
  desc.MinLOD = -FLT_MAX;
  desc.MaxLOD = FLT_MAX;
  ComRef<ID3D11SamplerState> made;
  // A failure is not stored, so the next call with this key tries again.
  if (FAILED(device->CreateSamplerState(&desc, made.Out())) || !made) return nullptr;
  // Taken before the move empties made; the map's reference keeps the pointer valid until Clear.
  ID3D11SamplerState* sampler = made.Get();
  m_samplers.emplace(key, std::move(made));
  return sampler;
}

}  // namespace rastermill
