// Vertex, index and constant buffer objects, and drawing a primitive from
// them (DrawVB).
#include <algorithm>
#include <cstring>

#include "drivers64/rastermill/cdirectx.h"
#include "drivers64/rastermill/hostservices.h"

namespace rastermill {
namespace {

// Passed to LogHResult together with the line number below.
constexpr const char* kVertexBufferSource = "vb";
// Where a failed growth of the index ring is reported.
constexpr int kIndexRingLine = 375;
// The index ring grows in steps of this many indices.
constexpr uint32_t kIndexRingStep = 1024;

template <class T>
bool Remove(std::vector<std::unique_ptr<T>>& list, const void* object, std::unique_ptr<T>& out) {
  // The search compares addresses only and never follows the given pointer, so one that is not in
  // the list is simply not found. Ownership moves to out before the erase, which keeps the object
  // alive for the caller's remaining clean-up.
  const auto at =
      std::find_if(list.begin(), list.end(), [object](const std::unique_ptr<T>& b) { return b.get() == object; });
  if (at == list.end()) return false;
  out = std::move(*at);
  list.erase(at);
  return true;
}

}  // namespace

// ------------------------------------------------------------ buffer objects

int32_t LockBuffer(ID3D11Buffer* buffer, uint32_t offset, uint32_t size, void** out) {
  // The buffer objects hold no context of their own, so locking goes through the current driver
  // and fails with 0 when there is none.
  CDirectX* driver = CDirectX::Current();
  ID3D11DeviceContext* context = driver ? driver->Context() : nullptr;
  if (!buffer || !context || !out) return 0;
  // A range outside the buffer would hand out memory the caller may not write.
  D3D11_BUFFER_DESC desc{};
  buffer->GetDesc(&desc);
  // Written as a subtraction because offset + size could wrap. With 100 bytes and offset 60, a
  // size of 50 exceeds the 40 left and is refused; the first test keeps the subtraction from going
  // below zero.
  if (offset > desc.ByteWidth || size > desc.ByteWidth - offset) return 0;
  D3D11_MAPPED_SUBRESOURCE mapped{};
  // This map mode keeps the contents and does not wait for the GPU, so the caller must not
  // overwrite bytes that an earlier draw may still be reading.
  if (FAILED(context->Map(buffer, 0, D3D11_MAP_WRITE_NO_OVERWRITE, 0, &mapped)) || !mapped.pData) return 0;
  *out = static_cast<uint8_t*>(mapped.pData) + offset;
  // After a 1 the buffer stays mapped until the matching Unlock, which has to come before it is
  // drawn from.
  return 1;
}

int32_t UnlockBuffer(ID3D11Buffer* buffer) {
  CDirectX* driver = CDirectX::Current();
  if (buffer && driver && driver->Context()) driver->Context()->Unmap(buffer, 0);
  // Answers 1 even when there was nothing to unmap.
  return 1;
}

// The last argument is ignored in all three Lock methods: no value of it changes the map mode.
int32_t dxVB::Lock(uint32_t offset, uint32_t size, void** out, int32_t) {
  return LockBuffer(m_stream.Buffer(), offset, size, out);
}
int32_t dxVB::Unlock() { return UnlockBuffer(m_stream.Buffer()); }
int32_t dxIB::Lock(uint32_t offset, uint32_t size, void** out, int32_t) {
  return LockBuffer(m_record.Buffer(), offset, size, out);
}
int32_t dxIB::Unlock() { return UnlockBuffer(m_record.Buffer()); }
int32_t dxCB::Lock(uint32_t offset, uint32_t size, void** out, int32_t) {
  return LockBuffer(m_record.Buffer(), offset, size, out);
}
int32_t dxCB::Unlock() { return UnlockBuffer(m_record.Buffer()); }

// ------------------------------------------------------ creation and freeing

GKGLVB* CDirectX::CreateVB(int32_t count, int32_t stride, int32_t vertexFormat, int32_t dynamic) {
  // Both numbers must be positive before the casts below, where a negative one would turn into a
  // huge unsigned size.
  if (count <= 0 || stride <= 0 || !m_d3dDevice) return nullptr;
  // An exception, such as a failed allocation, becomes a null result here instead of passing
  // through to the caller.
  try {
    auto vb = std::make_unique<dxVB>(static_cast<uint32_t>(count), static_cast<uint32_t>(stride),
                                     static_cast<uint32_t>(vertexFormat), dynamic != 0);
    if (!vb->Stream().HasElements()) {
      DriverLog(0, "Error: vertex format 0x%x has more input elements than a layout holds.\n",
                static_cast<unsigned>(vertexFormat));
      return nullptr;
    }
    if (FAILED(vb->Stream().Reserve(m_d3dDevice.Get(), static_cast<uint32_t>(count))) || !vb->Stream().Buffer())
      return nullptr;
    // Added only once its device buffer exists; on the earlier returns the unique_ptr frees the
    // unfinished object.
    m_vertexBuffers.push_back(std::move(vb));
    // The list keeps ownership and the caller only borrows the pointer. It stays valid while the
    // list grows, since the vector moves the unique_ptrs and not the objects, and ends with FreeVB
    // or FreeAllBuffers.
    return m_vertexBuffers.back().get();
  } catch (...) {
    return nullptr;
  }
}

GKGLIB* CDirectX::CreateIB(int32_t byteSize, int32_t indexSize, int32_t) {
  if (byteSize <= 0 || !m_d3dDevice) return nullptr;
  try {
    auto ib = std::make_unique<dxIB>(static_cast<uint32_t>(indexSize));
    // The size is in bytes here, whereas CreateVB takes a count of vertices.
    if (FAILED(ib->Record().CreateBytes(m_d3dDevice.Get(), static_cast<uint32_t>(byteSize), D3D11_BIND_INDEX_BUFFER)))
      return nullptr;
    m_indexBuffers.push_back(std::move(ib));
    return m_indexBuffers.back().get();
  } catch (...) {
    return nullptr;
  }
}

GKGLCB* CDirectX::CreateCB(int32_t byteSize, int32_t) {
  if (byteSize <= 0 || !m_d3dDevice) return nullptr;
  try {
    auto cb = std::make_unique<dxCB>();
    if (FAILED(
            cb->Record().CreateBytes(m_d3dDevice.Get(), static_cast<uint32_t>(byteSize), D3D11_BIND_CONSTANT_BUFFER)))
      return nullptr;
    m_constantBuffers.push_back(std::move(cb));
    return m_constantBuffers.back().get();
  } catch (...) {
    return nullptr;
  }
}

void CDirectX::FreeVB(GKGLVB* buffer) {
  std::unique_ptr<dxVB> owned;
  if (!buffer || !Remove(m_vertexBuffers, buffer, owned)) return;
  // A later buffer may be created at the same address. If the record of bound state kept the old
  // one, the new buffer would be taken as already bound.
  if (m_bound.vertexBuffer.Value() == owned->Stream().Buffer()) m_bound.vertexBuffer.Forget();
  owned->Stream().Release();
}

void CDirectX::FreeIB(GKGLIB* buffer) {
  std::unique_ptr<dxIB> owned;
  if (!buffer || !Remove(m_indexBuffers, buffer, owned)) return;
  if (m_bound.indexBuffer.Value() == owned->Record().Buffer()) m_bound.indexBuffer.Forget();
  owned->Record().Release();
}

void CDirectX::FreeCB(GKGLCB* buffer) {
  // Holds the object to the end of the function, so the effects below are compared with, and
  // detached from, one that still exists.
  std::unique_ptr<dxCB> owned;
  if (!buffer || !Remove(m_constantBuffers, buffer, owned)) return;
  // An effect that still names it as its extra buffer would bind a freed
  // object; it lets go of it instead.
  for (const std::unique_ptr<D3DEffect>& effect : m_effects)
    if (effect->ExtraBuffer() == buffer) effect->SelectPass(nullptr, nullptr, this);
  // The shaders' constant buffers are bound again with the next shader.
  m_bound.vertexShader.Forget();
  m_bound.pixelShader.Forget();
  owned->Record().Release();
}

// Goes from users to owners: the record of bound state and the context let go first, then the
// effects, and only then are the buffers released and the lists cleared. Every pointer handed out
// by CreateVB, CreateIB and CreateCB is dead afterwards.
void CDirectX::FreeAllBuffers() {
  m_bound.vertexBuffer.Forget();
  m_bound.indexBuffer.Forget();
  if (m_d3dDevice && m_ready && m_context) {
    // The context holds references to what is bound, so without these calls a released buffer
    // would live on in its slot.
    ID3D11Buffer* const none = nullptr;
    const UINT zero = 0;
    m_context->IASetVertexBuffers(0, 1, &none, &zero, &zero);
    m_context->IASetIndexBuffer(nullptr, DXGI_FORMAT_R16_UINT, 0);
    m_context->VSSetConstantBuffers(0, 1, &none);
    m_context->PSSetConstantBuffers(0, 1, &none);
    m_bound.vertexShader.Forget();
    m_bound.pixelShader.Forget();
  }
  // Every extra buffer an effect names is one of these.
  for (const std::unique_ptr<D3DEffect>& effect : m_effects) effect->SelectPass(nullptr, nullptr, this);
  for (auto& vb : m_vertexBuffers) vb->Stream().Release();
  for (auto& ib : m_indexBuffers) ib->Record().Release();
  for (auto& cb : m_constantBuffers) cb->Record().Release();
  m_vertexBuffers.clear();
  m_indexBuffers.clear();
  m_constantBuffers.clear();
}

// --------------------------------------------------------------------- DrawVB

void CDirectX::DrawVB(GKGLVB* vertices, GKGLIB* indices, GKPrimitive* primitive, int32_t instances) {
  if (!primitive) return;
  // Only recorded as current: the flags of the last SetBlendFlags stay.
  if (!m_material) m_material = primitive->material;
  // With neither buffer, the primitive is drawn by DrawPrimitive instead.
  if (!vertices && !indices) {
    DrawPrimitive(primitive, instances);
    return;
  }
  // Indices are drawn only with vertices.
  if (!vertices) return;
  // The handles are cast without a check, so they must come from CreateVB and CreateIB.
  auto* vb = static_cast<dxVB*>(vertices);
  auto* ib = static_cast<dxIB*>(indices);

  const int32_t kind = primitive->Kind();
  // Stays null when there are no indices. A given index buffer takes precedence over the
  // primitive's own indices, which are otherwise copied into the ring.
  DynamicBuffer* is = nullptr;
  if (ib) {
    is = &ib->Record();
  } else if (primitive->IsIndexed()) {
    const int32_t n = primitive->indexCount;
    if (n <= 0 || !primitive->indices || !m_context) return;
    const auto count = static_cast<uint32_t>(n);
    // An index past the buffer's vertices would read beyond it.
    uint16_t highest = 0;
    for (uint32_t i = 0; i < count; ++i) highest = std::max(highest, primitive->indices[i]);
    // Indices count from 0, so with 4 vertices the highest allowed is 3.
    if (highest >= vb->Count()) return;
    if (m_indexRing.Capacity() < count) {
      // Rounds up to a whole step: 1500 indices give 2048, while 1024 stay 1024.
      const uint32_t grown = (count + kIndexRingStep - 1) / kIndexRingStep * kIndexRingStep;
      const HRESULT hr = m_indexRing.ReserveIndices(m_d3dDevice.Get(), grown);
      // A failure is only logged here; the test of the ring's buffer and of Append below decides
      // whether the draw goes on.
      if (FAILED(hr)) LogHResult(hr, kIndexRingLine, kVertexBufferSource);
      // The ring is a new buffer, whatever its address.
      m_bound.indexBuffer.Forget();
    }
    void* out = nullptr;
    if (!m_indexRing.Buffer() || FAILED(m_indexRing.Append(m_context.Get(), count, &out)) || !out) return;
    std::memcpy(out, primitive->indices, static_cast<size_t>(count) * sizeof(uint16_t));
    // Must come before the draw, as a mapped buffer cannot be read by the GPU.
    m_indexRing.Unmap(m_context.Get());

    is = &m_indexRing;
  }
  // Screen-space primitives are not drawn from a vertex buffer and end here.
  if (primitive->type & (kPrimScreenSpace | kPrimScreenSpace2)) return;

  D3D11_PRIMITIVE_TOPOLOGY topology;
  int32_t count;
  // The kind picks both the topology and the counter: count for plain kinds, indexCount for
  // indexed ones. Either is a number of vertices or indices, not of shapes, so an indexCount of 6
  // in a triangle list means two triangles. Any other kind draws nothing.
  switch (kind) {
    case kPrimPoints:
      topology = D3D11_PRIMITIVE_TOPOLOGY_POINTLIST;
      count = primitive->count;
      break;
    case kPrimLineStrip:
      topology = D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP;
      count = primitive->count;
      break;
    case kPrimLineList:
      topology = D3D11_PRIMITIVE_TOPOLOGY_LINELIST;
      count = primitive->count;
      break;
    case kPrimTriangleStrip:
      topology = D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP;
      count = primitive->count;
      break;
    case kPrimIndexedTriangleList:
      topology = D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
      count = primitive->indexCount;
      break;
    case kPrimIndexedTriangleStrip:
      topology = D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP;
      count = primitive->indexCount;
      break;
    default:
      return;
  }
  // Vertices past the buffer's end are not drawn from (indices are checked
  // above when they are the primitive's own).
  const bool indexedDraw = is && (kind == kPrimIndexedTriangleList || kind == kPrimIndexedTriangleStrip);
  if (!indexedDraw && count > 0 && static_cast<uint32_t>(count) > vb->Count()) return;
  // Nor indices past an index buffer's end.
  if (indexedDraw && ib && count > 0 &&
      static_cast<uint64_t>(count) * std::max<uint32_t>(ib->Record().Stride(), 1) > ib->Record().Bytes())
    return;
  // A count of zero or less passes both checks above and reaches this call unchanged. The index
  // check multiplies in 64 bits because count times stride can exceed 32.
  DrawStreams(&vb->Stream(), is, primitive, topology, count, instances);
}

}  // namespace rastermill
