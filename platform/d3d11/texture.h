#pragma once
// Textures of one, two and three dimensions. A staging texture lives in
// memory only; every other texture is an OpenGL texture with immutable
// storage, and a dynamic one keeps a memory image that Map hands out.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/d3d11/d3d11.h"
#include "platform/d3d11/devicecore.h"
#include "platform/d3d11/layout.h"
#include "platform/d3d11/unknown.h"

namespace kd3d11 {

class Texture {
 public:
  virtual ~Texture();
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  virtual ID3D11Resource* AsResource() = 0;

  const std::shared_ptr<DeviceCore>& Core() const { return m_core; }
  const TextureDesc& Desc() const { return m_desc; }
  const FormatInfo& Storage() const { return *m_storage; }
  const TextureLayout& Layout() const { return m_layout; }
  GLuint Name() const { return m_name; }
  GLenum Target() const { return m_target; }
  bool InMemoryOnly() const { return m_desc.usage == D3D11_USAGE_STAGING; }
  bool HasMemoryImage() const { return !m_memory.empty(); }
  uint8_t* Memory(UINT subresource) { return m_memory.data() + m_layout.At(subresource).offset; }
  UINT MipOf(UINT subresource) const { return subresource % m_desc.mipLevels; }
  UINT LayerOf(UINT subresource) const { return subresource / m_desc.mipLevels; }
  std::vector<bool>& MappedFlags() { return m_mapped; }

  // Writes texels into a subresource (a box of it, or all of it) from rows
  // rowPitch bytes apart and slices depthPitch bytes apart.
  HRESULT Write(UINT subresource, const D3D11_BOX* box, const void* data, UINT rowPitch, UINT depthPitch);
  // The whole subresource from OpenGL, packed as the layout says.
  HRESULT ReadFromGL(UINT subresource, uint8_t* out) const;
  // Sends the memory image of a subresource to OpenGL (after Map).
  HRESULT UploadMemory(UINT subresource);

 protected:
  Texture(std::shared_ptr<DeviceCore> core, const TextureDesc& desc, const FormatInfo& storage);
  // Allocates and fills; the device calls it once after construction.
  HRESULT Initialize(const D3D11_SUBRESOURCE_DATA* initial);
  friend HRESULT CreateTextureObject(const std::shared_ptr<DeviceCore>&, const TextureDesc&,
                                     const D3D11_SUBRESOURCE_DATA*, void**);

 private:
  HRESULT Allocate();
  void SendToGL(UINT mip, UINT layer, UINT x, UINT y, UINT z, UINT w, UINT h, UINT d, const void* data,
                size_t bytes) const;

  std::shared_ptr<DeviceCore> m_core;
  TextureDesc m_desc;
  const FormatInfo* m_storage;
  TextureLayout m_layout;
  GLenum m_target = 0;
  GLuint m_name = 0;
  std::vector<uint8_t> m_memory;
  std::vector<bool> m_mapped;
};

// The description of a new texture checked against the device and made
// complete (a full mip chain for 0 levels); E_INVALIDARG (logged) when the
// device would refuse it.
HRESULT CheckTextureDesc(const DeviceCore& core, TextureDesc& desc, const D3D11_SUBRESOURCE_DATA* initial,
                         const char* call);
// Makes the interface object for the description's dimension.
HRESULT CreateTextureObject(const std::shared_ptr<DeviceCore>& core, const TextureDesc& desc,
                            const D3D11_SUBRESOURCE_DATA* initial, void** out);

Texture* AsTexture(ID3D11Resource* resource);

}  // namespace kd3d11
