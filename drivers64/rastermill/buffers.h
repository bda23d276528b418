#pragma once
// The driver's buffer objects: a vertex buffer with its vertex format and
// input element list, and index and constant buffers, each over one dynamic
// Direct3D 11 buffer. They reach the device context through the current
// driver; the driver keeps every one it made in a list until it frees it.
#include <cstdint>

#include "drivers64/rastermill/dynamicbuffer.h"
#include "include/gkglbuffers.h"

namespace rastermill {

// Maps the whole buffer (no-overwrite) and hands out its address plus the
// offset; 1, or 0 when there is no current driver, the map fails or the
// range lies outside the buffer's bytes (size 0: up to its end).
int32_t LockBuffer(ID3D11Buffer* buffer, uint32_t offset, uint32_t size, void** out);
int32_t UnlockBuffer(ID3D11Buffer* buffer);

class dxVB final : public GKGLVB {
 public:
  dxVB(uint32_t count, uint32_t stride, uint32_t vertexFormat, bool dynamic)
      : m_vertexFormat(vertexFormat),
        m_count(count),
        m_stream(DynamicBuffer::VertexStream(stride, vertexFormat, dynamic ? 2 : 0)) {}

  int32_t GetCount() override { return static_cast<int32_t>(m_vertexFormat); }
  int32_t Lock(uint32_t offset, uint32_t size, void** out, int32_t flags) override;
  int32_t Unlock() override;

  uint32_t VertexFormat() const { return m_vertexFormat; }
  uint32_t Count() const { return m_count; }
  DynamicBuffer& Stream() { return m_stream; }

 private:
  uint32_t m_vertexFormat;
  uint32_t m_count;
  DynamicBuffer m_stream;
};

// Index and constant buffers share their record and their Lock and Unlock.
class dxIB final : public GKGLIB {
 public:
  explicit dxIB(uint32_t indexSize) : m_record(DynamicBuffer::Record(indexSize)) {}
  int32_t Lock(uint32_t offset, uint32_t size, void** out, int32_t flags) override;
  int32_t Unlock() override;
  DynamicBuffer& Record() { return m_record; }

 private:
  DynamicBuffer m_record;
};

class dxCB final : public GKGLCB {
 public:
  dxCB() : m_record(DynamicBuffer::Record(0)) {}
  int32_t Lock(uint32_t offset, uint32_t size, void** out, int32_t flags) override;
  int32_t Unlock() override;
  DynamicBuffer& Record() { return m_record; }

 private:
  DynamicBuffer m_record;
};

}  // namespace rastermill
