/*
 * Allocates, copies, moves and enlarges the byte arrays behind two kinds of stream. The arrays
 * come from NewBytes and are released with free, and no two streams share one. EventBuf's copy and
 * move constructors go through the assignment operators, so the ownership rules sit there. Grow
 * swaps only the array and its size, leaving length and cursors alone.
 */
#include "wgafnet/msgbuf.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "gk/gamelog.h"
#include "gk/gkmalloc.h"

namespace {

constexpr int32_t kEventBufStart = 32;
// Bit counts are 32-bit: no stream grows beyond 2^27 bytes.
constexpr int64_t kMaxStreamBytes = int64_t{1} << 27;

// At least one byte is allocated, so even an empty stream has a first byte to clear.
uint8_t* NewBytes(int32_t bytes) { return static_cast<uint8_t*>(gkmalloc(static_cast<size_t>(std::max(bytes, 1)))); }

}  // namespace

BufferedEncodeBuffer::BufferedEncodeBuffer(int32_t bytes) {
  bytes = std::max(bytes, 0);
  m_buf = NewBytes(bytes);
  std::memset(m_buf, 0, static_cast<size_t>(std::max(bytes, 1)));
  m_size = bytes;
}

BufferedEncodeBuffer::~BufferedEncodeBuffer() { std::free(m_buf); }

GKHandle<BufferedEncodeBuffer> CreateBufferedEncodeBuffer(int32_t n) {
  GKHandle<BufferedEncodeBuffer> handle(new BufferedEncodeBuffer(n));
  handle->m_len = handle->m_size;
  handle->m_lastbits = 0;
  handle->StartRead();
  return handle;
}

EventBuf::EventBuf() {
  m_buf = NewBytes(kEventBufStart);
  m_size = kEventBufStart;
  m_buf[0] = 0;
}

// The assignment frees the old m_buf, so the base constructor has to leave it null.
EventBuf::EventBuf(const EventBuf& other) : EncodeBuffer() { *this = other; }

EventBuf& EventBuf::operator=(const EventBuf& other) {
  if (this == &other) return *this;
  uint8_t* bytes = NewBytes(other.m_size);
  if (other.m_buf && other.m_size > 0) std::memcpy(bytes, other.m_buf, static_cast<size_t>(other.m_size));
  std::free(m_buf);
  m_buf = bytes;
  m_size = other.m_size;
  m_len = other.m_len;
  m_lastbits = other.m_lastbits;
  m_ptr = other.m_ptr;
  m_bitpos = other.m_bitpos;
  m_id = other.m_id;
  m_kind = other.m_kind;
  return *this;
}

EventBuf::EventBuf(EventBuf&& other) noexcept : EncodeBuffer() { *this = std::move(other); }

EventBuf& EventBuf::operator=(EventBuf&& other) noexcept {
  if (this == &other) return *this;
  std::free(m_buf);
  m_buf = std::exchange(other.m_buf, nullptr);
  m_size = std::exchange(other.m_size, 0);
  m_len = std::exchange(other.m_len, 0);
  m_lastbits = std::exchange(other.m_lastbits, 0);
  m_ptr = std::exchange(other.m_ptr, 0);
  m_bitpos = std::exchange(other.m_bitpos, 0);
  m_id = other.m_id;
  m_kind = other.m_kind;
  return *this;
}

EventBuf::~EventBuf() { std::free(m_buf); }

void EventBuf::Grow(int32_t bytes) {
  // Without storage the count starts at 16, so one doubling gives the usual 32. From 32, a request
  // for 100 goes through 64 to 128.
  int64_t size = m_size > 0 ? m_size : kEventBufStart / 2;
  do {
    size *= 2;
  } while (size < bytes && size < kMaxStreamBytes);
  // A buffer already at 2^27 bytes doubles to 2^28 and is refused: the old array and m_size stay
  // as they were.
  if (size > kMaxStreamBytes) {
    LogPrintf(g_game_log, "encbuf: a buffer cannot grow beyond %d bytes\n", static_cast<int>(kMaxStreamBytes));
    return;
  }
  uint8_t* grown = NewBytes(static_cast<int32_t>(size));
  if (m_buf && m_size > 0) std::memcpy(grown, m_buf, static_cast<size_t>(m_size));
  if (!m_buf || m_size <= 0) grown[0] = 0;
  std::free(m_buf);
  m_buf = grown;
  m_size = static_cast<int32_t>(size);
}
