#pragma once
// A ring of elements in one dynamic Direct3D 11 buffer, through which
// immediate geometry is streamed: appends map with WRITE_NO_OVERWRITE, and
// only a wrap (or the first append after a present) maps with
// WRITE_DISCARD.
#include <cstdint>

#include "drivers64/rastermill/comref.h"
#include "drivers64/rastermill/inputelements.h"
#include "platform/d3d11/d3d11.h"

namespace rastermill {

class DynamicBuffer {
 public:
  // A vertex ring of elements of the given size and vertex format code.
  static DynamicBuffer VertexRing(uint32_t stride, uint32_t vertexFormat);
  // The vertex stream of a vertex buffer object: mode 2 for a buffer made
  // dynamic, else 0.
  static DynamicBuffer VertexStream(uint32_t stride, uint32_t vertexFormat, uint32_t mode);
  // The record of an index or constant buffer object: elements of the given
  // size (0 for constants), capacity 0.
  static DynamicBuffer Record(uint32_t elementSize);
  // An index buffer of 16-bit indices; ring 0 always writes from element 0.
  static DynamicBuffer IndexBuffer(bool ring);

  // Vertex rings: makes room for n elements, making the buffer anew (empty)
  // when it is smaller.
  HRESULT Reserve(ID3D11Device* device, uint32_t n);
  // Index buffers: the same, but with n = 0 or no device the old buffer is
  // only released.
  HRESULT ReserveIndices(ID3D11Device* device, uint32_t n);
  // Buffer objects: a buffer of that many bytes, the record's counts
  // untouched.
  HRESULT CreateBytes(ID3D11Device* device, uint32_t bytes, UINT bindFlags);
  // Maps room for n elements and gives where they go; the caller writes them
  // and unmaps (Unmap). E_FAIL when n exceeds the capacity.
  HRESULT Append(ID3D11DeviceContext* context, uint32_t n, void** out);
  void Unmap(ID3D11DeviceContext* context);
  // Drops the buffer; capacity, position and lock start become 0.
  void Release();
  // The first append after this maps with discard.
  void ExhaustForNextFrame() { m_position = m_capacity; }

  ID3D11Buffer* Buffer() const { return m_buffer.Get(); }
  uint32_t Capacity() const { return m_capacity; }
  uint32_t Position() const { return m_position; }
  uint32_t LockStart() const { return m_lockStart; }
  uint32_t Stride() const { return m_stride; }
  uint32_t VertexFormat() const { return m_vertexFormat; }
  uint32_t Mode() const { return m_mode; }
  // Buffer objects: the bytes CreateBytes made.
  uint32_t Bytes() const { return m_bytes; }
  // Vertex streams: the input element list of the vertex format; false when
  // the format has more elements than the list holds.
  bool HasElements() const { return m_elementsBuilt; }
  const D3D11_INPUT_ELEMENT_DESC* Elements() const { return m_elements; }
  // How the last append mapped the buffer.
  D3D11_MAP LastMapType() const { return m_lastMapType; }

 private:
  HRESULT Create(ID3D11Device* device, uint32_t n, UINT bindFlags);

  ComRef<ID3D11Buffer> m_buffer;
  uint32_t m_capacity = 0;
  uint32_t m_position = 0;
  uint32_t m_lockStart = 0;
  uint32_t m_stride = 0;
  bool m_ring = true;           // index buffers
  uint32_t m_vertexFormat = 0;  // vertex rings
  uint32_t m_mode = 0;          // vertex rings: bit 1 set
  uint32_t m_bytes = 0;
  InputElementList m_elements = {};
  bool m_elementsBuilt = false;
  D3D11_MAP m_lastMapType = D3D11_MAP_WRITE_NO_OVERWRITE;
};

}  // namespace rastermill
