#include "gk/supervisor/gkringbuffer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "gk/gkassert.h"
#include "gk/gkmalloc.h"

namespace {
// The largest ring: one more doubling would overflow the 32-bit positions.
constexpr uint32_t kMaxRingSize = 0x80000000u;
}  // namespace

GKRingBuffer::GKRingBuffer(uint32_t size) {
  uint32_t rounded = 2;
  while (rounded < size && rounded < kMaxRingSize) rounded <<= 1;
  m_data = static_cast<uint8_t*>(gkmalloc(rounded));
  m_mask = rounded - 1;
}

GKRingBuffer::~GKRingBuffer() {
  std::free(m_data);
  m_data = nullptr;
  m_read = m_write = m_mask = 0;
}

uint32_t GKRingBuffer::GetAvailableSpace() const { return (m_read - m_write - 1) & m_mask; }

void GKRingBuffer::MakeRoom(uint32_t bytesWanted) {
  std::printf("GetAvailableSpace() = %u, bytesWanted = %u\n", GetAvailableSpace(), bytesWanted);
  std::fflush(stdout);
  if (GetAvailableSpace() < bytesWanted) GKAssertReport(__FILE__, 89, "GetAvailableSpace() >= bytesWanted");
}

uint32_t GKRingBuffer::Write(const void* source, uint32_t n) {
  if (GetAvailableSpace() < n) {
    MakeRoom(n);
    if (GetAvailableSpace() < n) return m_write;
  }
  if (n == 0) return m_write;
  const auto* bytes = static_cast<const uint8_t*>(source);
  const uint32_t size = m_mask + 1;
  const uint32_t first = n < size - m_write ? n : size - m_write;
  std::memcpy(m_data + m_write, bytes, first);
  if (n > first) std::memcpy(m_data, bytes + first, n - first);
  m_write = (m_write + n) & m_mask;
  return m_write;
}

void GKRingBuffer::Read(void* destination, uint32_t n) {
  if (n == 0) return;
  auto* bytes = static_cast<uint8_t*>(destination);
  const uint32_t size = m_mask + 1;
  // More than the ring holds can never be stored; copy at most one lap.
  if (n > size) n = size;
  const uint32_t first = n < size - m_read ? n : size - m_read;
  std::memcpy(bytes, m_data + m_read, first);
  if (n > first) std::memcpy(bytes + first, m_data, n - first);
  m_read = (m_read + n) & m_mask;
}

bool GKRingBuffer::Grow() {
  const uint32_t oldSize = m_mask + 1;
  if (oldSize >= kMaxRingSize) return false;
  auto* grown = static_cast<uint8_t*>(gkmalloc(size_t{oldSize} * 2));
  // Two copies: wrapped data then runs from read + old size to the end and on
  // from 0 to write, without moving any byte twice.
  std::memcpy(grown, m_data, oldSize);
  std::memcpy(grown + oldSize, m_data, oldSize);
  if (m_write < m_read) m_read += oldSize;
  std::free(m_data);
  m_data = grown;
  m_mask = 2 * m_mask + 1;
  return true;
}

void GKSimpleLockBuffer::MakeRoom(uint32_t bytesWanted) {
  std::lock_guard<plat::Mutex> guard(m_lock);
  // A write larger than one doubling frees keeps doubling until it fits.
  while (GetAvailableSpace() < bytesWanted) {
    if (!Grow()) return;
  }
}
