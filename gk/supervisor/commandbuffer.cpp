#include "gk/supervisor/commandbuffer.h"

#include <cstdlib>
#include <cstring>

#include "gk/gkassert.h"
#include "gk/gkmalloc.h"

GKSimpleBuffer::~GKSimpleBuffer() {
  std::free(m_storage);
  m_storage = nullptr;
  m_used = m_capacity = m_start = 0;
}

void GKSimpleBuffer::Reallocate(uint64_t capacity) {
  // Records are addressed with 32-bit sizes; a buffer beyond that cannot be
  // held, which is as fatal as an exhausted heap.
  if (capacity > 0xFFFFFFFFu) {
    GKAssertReport(__FILE__, __LINE__, "capacity<=0xFFFFFFFF");
    throw kFatalOutOfMemory;
  }
  auto* storage = static_cast<uint8_t*>(gkmalloc(static_cast<size_t>(capacity)));
  if (m_used) std::memcpy(storage, m_storage, m_used);
  std::free(m_storage);
  m_storage = storage;
  m_capacity = static_cast<uint32_t>(capacity);
}

CommandBuffer::CommandBuffer() { Reallocate(kStep); }

void CommandBuffer::Grow() { Reallocate(uint64_t{m_capacity} + kStep); }

void CommandBuffer::GrowFor(uint64_t bytes) {
  const uint64_t steps = (bytes + kStep - 1) / kStep;
  Reallocate(uint64_t{m_capacity} + steps * kStep);
}
