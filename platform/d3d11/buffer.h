#pragma once
// Buffers: vertex, index and constant data. A staging buffer lives in memory
// only; the others are OpenGL buffers. A dynamic constant buffer keeps a
// memory image that Map hands out and Unmap sends (it is small and rewritten
// whole); other dynamic buffers are mapped through OpenGL, so that appending
// a few vertices to a large ring sends only what was written.
#include <memory>
#include <vector>

#include "platform/d3d11/d3d11.h"
#include "platform/d3d11/devicecore.h"
#include "platform/d3d11/unknown.h"

namespace kd3d11 {

class Buffer final : public ComObject<ID3D11Buffer> {
 public:
  // Checks the description as the device would; E_INVALIDARG (logged) when
  // it would refuse it.
  static HRESULT Check(const DeviceCore& core, const D3D11_BUFFER_DESC& desc, const D3D11_SUBRESOURCE_DATA* initial);
  Buffer(std::shared_ptr<DeviceCore> core, const D3D11_BUFFER_DESC& desc);
  HRESULT Initialize(const D3D11_SUBRESOURCE_DATA* initial);

  HRESULT QueryInterface(REFIID riid, void** out) override;
  void GetDevice(ID3D11Device** out) override { m_core->GetDevice(out); }
  void GetType(D3D11_RESOURCE_DIMENSION* out) override {
    if (out) *out = D3D11_RESOURCE_DIMENSION_BUFFER;
  }
  void GetDesc(D3D11_BUFFER_DESC* out) override {
    if (out) *out = m_desc;
  }

  const std::shared_ptr<DeviceCore>& Core() const { return m_core; }
  const D3D11_BUFFER_DESC& Desc() const { return m_desc; }
  GLuint Name() const { return m_name; }
  bool InMemoryOnly() const { return m_desc.Usage == D3D11_USAGE_STAGING; }
  bool HasMemoryImage() const { return !m_memory.empty(); }
  bool MapsThroughGL() const { return m_desc.Usage == D3D11_USAGE_DYNAMIC && m_memory.empty(); }
  uint8_t* Memory() { return m_memory.data(); }
  bool& Mapped() { return m_mapped; }

  // Writes bytes [offset, offset + size).
  HRESULT Write(UINT offset, UINT size, const void* data);
  // Sends the memory image to OpenGL (after Map).
  HRESULT UploadMemory();
  // Maps an OpenGL-mapped dynamic buffer for writing: its old contents go
  // (discard) or stay and the GPU is not waited for (no-overwrite).
  void* MapGL(bool discard);
  void UnmapGL();

 private:
  ~Buffer() override;

  std::shared_ptr<DeviceCore> m_core;
  D3D11_BUFFER_DESC m_desc;
  GLuint m_name = 0;
  std::vector<uint8_t> m_memory;
  bool m_mapped = false;
};

Buffer* AsBuffer(ID3D11Resource* resource);

}  // namespace kd3d11
