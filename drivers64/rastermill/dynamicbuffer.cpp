/*
 * Hands out consecutive runs of elements in one CPU-written buffer, so that geometry can be added
 * while the GPU still reads earlier runs. The factory functions fix the stride and mode, and a
 * reserve call makes the buffer. After each Append the caller writes its elements and calls Unmap
 * before drawing from the lock start. A buffer made by CreateBytes alone has no capacity for
 * Append.
 */
#include "drivers64/rastermill/dynamicbuffer.h"

namespace rastermill {

DynamicBuffer DynamicBuffer::VertexRing(uint32_t stride, uint32_t vertexFormat) {
  DynamicBuffer b;
  b.m_stride = stride;
  b.m_vertexFormat = vertexFormat;
  b.m_mode = 2;
  b.m_elementsBuilt = BuildInputElements(vertexFormat, b.m_elements);
  return b;
}

DynamicBuffer DynamicBuffer::VertexStream(uint32_t stride, uint32_t vertexFormat, uint32_t mode) {
  DynamicBuffer b = VertexRing(stride, vertexFormat);
  b.m_mode = mode;
  return b;
}

DynamicBuffer DynamicBuffer::Record(uint32_t elementSize) {
  DynamicBuffer b;
  b.m_stride = elementSize;
  return b;
}

HRESULT DynamicBuffer::CreateBytes(ID3D11Device* device, uint32_t bytes, UINT bindFlags) {
  if (!device || bytes == 0) return E_INVALIDARG;
  D3D11_BUFFER_DESC desc{};
  desc.ByteWidth = bytes;
  desc.Usage = D3D11_USAGE_DYNAMIC;
  desc.BindFlags = bindFlags;
  desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
  m_buffer.Reset();
  m_bytes = 0;
  const HRESULT hr = device->CreateBuffer(&desc, nullptr, m_buffer.Out());
  if (SUCCEEDED(hr) && !m_buffer) return E_FAIL;
  if (SUCCEEDED(hr)) m_bytes = bytes;
  return hr;
}

DynamicBuffer DynamicBuffer::IndexBuffer(bool ring) {
  DynamicBuffer b;
  b.m_stride = 2;
  b.m_ring = ring;
  return b;
}

HRESULT DynamicBuffer::Create(ID3D11Device* device, uint32_t n, UINT bindFlags) {
  // A ring larger than a buffer can be is refused rather than wrapped.
  const uint64_t bytes = static_cast<uint64_t>(n) * m_stride;
  // In 32 bits, 0x80000000 elements of 4 bytes would wrap to a size of 0.
  if (!device || bytes > 0xFFFFFFFFu) return E_INVALIDARG;
  D3D11_BUFFER_DESC desc{};
  desc.ByteWidth = static_cast<UINT>(bytes);
  desc.Usage = D3D11_USAGE_DYNAMIC;
  desc.BindFlags = bindFlags;
  desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
  const HRESULT hr = device->CreateBuffer(&desc, nullptr, m_buffer.Out());
  // Without a buffer nothing can be appended.
  if (FAILED(hr) || !m_buffer) m_capacity = 0;
  return hr;
}

HRESULT DynamicBuffer::Reserve(ID3D11Device* device, uint32_t n) {
  if (n <= m_capacity) return S_OK;
  m_buffer.Reset();
  m_position = 0;
  m_lockStart = 0;
  // Set before Create, which puts it back to 0 when the device makes no buffer, so that a later
  // call tries again.
  m_capacity = n;
  return Create(device, n, D3D11_BIND_VERTEX_BUFFER);
}

HRESULT DynamicBuffer::ReserveIndices(ID3D11Device* device, uint32_t n) {
  if (n <= m_capacity) return S_OK;
  m_buffer.Reset();
  m_position = 0;
  m_lockStart = 0;
  m_capacity = n;
  if (n == 0 || !device) return S_OK;
  return Create(device, n, D3D11_BIND_INDEX_BUFFER);
}

HRESULT DynamicBuffer::Append(ID3D11DeviceContext* context, uint32_t n, void** out) {
  if (n > m_capacity || !m_buffer || !context) return E_FAIL;
  D3D11_MAP type = D3D11_MAP_WRITE_NO_OVERWRITE;
  // With capacity 4096 and position 4000, 96 elements still fit exactly, while 100 wrap to element
  // 0 and discard, giving fresh memory while the GPU finishes with the old.
  if (static_cast<uint64_t>(m_position) + n > m_capacity) {
    m_position = 0;
    type = D3D11_MAP_WRITE_DISCARD;
  }
  if (!m_ring) {
    m_position = 0;
    type = D3D11_MAP_WRITE_NO_OVERWRITE;
  }
  // Taken before the position moves on. The next append replaces it, so the draw that needs it
  // must come first.
  m_lockStart = m_position;
  m_lastMapType = type;
  D3D11_MAPPED_SUBRESOURCE mapped{};
  const HRESULT hr = context->Map(m_buffer.Get(), 0, type, 0, &mapped);
  if (FAILED(hr)) return hr;
  if (out) *out = static_cast<uint8_t*>(mapped.pData) + static_cast<size_t>(m_position) * m_stride;
  m_position += n;
  return hr;
}

void DynamicBuffer::Unmap(ID3D11DeviceContext* context) {
  if (context && m_buffer) context->Unmap(m_buffer.Get(), 0);
}

// Stride, vertex format and element list stay, so a later reserve can use the same object again.
void DynamicBuffer::Release() {
  m_buffer.Reset();
  m_bytes = 0;
  m_capacity = 0;
  m_position = 0;
  m_lockStart = 0;
}

}  // namespace rastermill
