/*
 * Implements buffers as an OpenGL buffer, a memory image, or both, depending on usage and binding.
 * Check judges the description before an object exists, and Initialize, which trusts those checks
 * for sizes and pointers, then creates the storage. Whether a memory image exists decides the
 * later path: with one, changes are made in memory and sent by UploadMemory; a dynamic buffer
 * without one is mapped through OpenGL. Staging buffers never reach OpenGL.
 */
#include "platform/d3d11/buffer.h"

#include <cstring>

#include "platform/d3d11/log.h"

namespace kd3d11 {
namespace {

constexpr UINT kMaxBufferBytes = 1u << 30;
// 4096 constants of 16 bytes each, 65536 bytes in all.
constexpr UINT kMaxConstantBufferBytes = 4096 * 16;

HRESULT RefuseBuffer(const char* why) {
  Log("CreateBuffer: %s", why);
  return E_INVALIDARG;
}

}  // namespace

HRESULT Buffer::Check(const DeviceCore&, const D3D11_BUFFER_DESC& d, const D3D11_SUBRESOURCE_DATA* initial) {
  if (d.ByteWidth == 0 || d.ByteWidth > kMaxBufferBytes) return RefuseBuffer("size out of range");
  if (d.BindFlags & D3D11_BIND_CONSTANT_BUFFER) {
    if (d.BindFlags != D3D11_BIND_CONSTANT_BUFFER) return RefuseBuffer("a constant buffer has no other binding");
    // A width of 20 leaves a remainder of 4 and is refused; 32 passes.
    if (d.ByteWidth % 16 || d.ByteWidth > kMaxConstantBufferBytes)
      return RefuseBuffer("a constant buffer is a multiple of 16 bytes up to 65536");
  }
  const UINT allowed = D3D11_BIND_VERTEX_BUFFER | D3D11_BIND_INDEX_BUFFER | D3D11_BIND_CONSTANT_BUFFER |
                       D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_STREAM_OUTPUT;
  if (d.BindFlags & ~allowed) return RefuseBuffer("a binding buffers do not take");
  switch (d.Usage) {
    case D3D11_USAGE_DEFAULT:
      if (d.CPUAccessFlags) return RefuseBuffer("default usage with CPU access");
      break;
    case D3D11_USAGE_IMMUTABLE:
      // Immutable storage is created without the flag that permits later uploads, so its contents
      // have to come now.
      if (d.CPUAccessFlags || !initial) return RefuseBuffer("immutable usage needs initial data and no CPU access");
      break;
    case D3D11_USAGE_DYNAMIC:
      if (d.CPUAccessFlags != D3D11_CPU_ACCESS_WRITE) return RefuseBuffer("dynamic usage needs write access only");
      break;
    case D3D11_USAGE_STAGING:
      if (d.BindFlags || !(d.CPUAccessFlags & (D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE)))
        return RefuseBuffer("staging buffers have CPU access and no binding");
      break;
    default:
      return RefuseBuffer("unknown usage");
  }
  if (initial && !initial->pSysMem) return RefuseBuffer("initial data without bytes");
  return S_OK;
}

Buffer::Buffer(std::shared_ptr<DeviceCore> core, const D3D11_BUFFER_DESC& desc)
    : m_core(std::move(core)), m_desc(desc) {}

Buffer::~Buffer() { m_core->Delete(GLKind::kBuffer, m_name); }

HRESULT Buffer::Initialize(const D3D11_SUBRESOURCE_DATA* initial) {
  const void* data = initial ? initial->pSysMem : nullptr;
  const bool constant = m_desc.BindFlags & D3D11_BIND_CONSTANT_BUFFER;
  // This has to come before the flags are chosen: MapsThroughGL looks at whether the image is
  // empty, and so leaves a dynamic constant buffer without the map flag.
  if (m_desc.Usage == D3D11_USAGE_STAGING || (m_desc.Usage == D3D11_USAGE_DYNAMIC && constant)) {
    m_memory.assign(m_desc.ByteWidth, 0);
    if (data) std::memcpy(m_memory.data(), data, m_desc.ByteWidth);
  }
  if (InMemoryOnly()) return S_OK;
  m_name = CreateGLBuffer();
  if (!m_name) return E_OUTOFMEMORY;
  // The storage flags are fixed at creation; without GL_DYNAMIC_STORAGE_BIT, glNamedBufferSubData
  // fails on this buffer.
  GLbitfield flags = m_desc.Usage == D3D11_USAGE_IMMUTABLE ? 0 : GL_DYNAMIC_STORAGE_BIT;
  if (MapsThroughGL()) flags |= GL_MAP_WRITE_BIT;
  // With no initial data the zeroed image is uploaded, so that both copies start out equal.
  if (!data && !m_memory.empty()) data = m_memory.data();
  glNamedBufferStorage(m_name, m_desc.ByteWidth, data, flags);
  return TakeGLError("buffer storage");
}

HRESULT Buffer::QueryInterface(REFIID riid, void** out) {
  const bool known =
      riid == IID_IUnknown || riid == IID_ID3D11DeviceChild || riid == IID_ID3D11Resource || riid == IID_ID3D11Buffer;
  return Answer(known ? static_cast<ID3D11Buffer*>(this) : nullptr, out);
}

HRESULT Buffer::Write(UINT offset, UINT size, const void* data) {
  // Subtracting instead of adding avoids 32-bit wrap-around, and the offset test before it keeps
  // the difference from going below zero. With 64 bytes, offset 48 and size 32, 32 > 16 is
  // refused.
  if (!data || offset > m_desc.ByteWidth || size > m_desc.ByteWidth - offset) return E_INVALIDARG;
  // The image has to follow each write, or the next UploadMemory would send the old bytes over the
  // new ones.
  if (!m_memory.empty()) std::memcpy(m_memory.data() + offset, data, size);
  if (InMemoryOnly()) return S_OK;
  glNamedBufferSubData(m_name, offset, size, data);
  return TakeGLError("buffer upload");
}

HRESULT Buffer::UploadMemory() {
  if (InMemoryOnly() || m_memory.empty()) return S_OK;
  glNamedBufferSubData(m_name, 0, m_desc.ByteWidth, m_memory.data());
  return TakeGLError("buffer upload");
}

void* Buffer::MapGL(bool discard) {
  // Without discard the map is unsynchronized, so the caller must keep off ranges the GPU may
  // still be reading.
  const GLbitfield access = GL_MAP_WRITE_BIT | (discard ? GL_MAP_INVALIDATE_BUFFER_BIT : GL_MAP_UNSYNCHRONIZED_BIT);
  void* p = glMapNamedBufferRange(m_name, 0, m_desc.ByteWidth, access);
  if (!p) TakeGLError("Map");
  return p;
}

void Buffer::UnmapGL() {
  glUnmapNamedBuffer(m_name);
  TakeGLError("Unmap");
}

// Gives null for a null pointer or a resource that is not a Buffer, so callers have to test the
// result.
Buffer* AsBuffer(ID3D11Resource* resource) { return dynamic_cast<Buffer*>(resource); }

}  // namespace kd3d11
