#pragma once
// Streams that own their bytes. BufferedEncodeBuffer has a fixed size and is
// passed around in a reference-counted handle (received embedded streams,
// joined fragments, buffers that scripts create). EventBuf grows, is copied
// deeply, and carries the two numbers the send queue files it under.
#include <cstdint>

#include "gk/gkhandle.h"
#include "wgafnet/encbuf.h"

class BufferedEncodeBuffer : public EncodeBuffer {
 public:
  // An empty stream over a new, zeroed array of `bytes` bytes, ready for writing.
  explicit BufferedEncodeBuffer(int32_t bytes);
  ~BufferedEncodeBuffer() override;
};

class EventBuf : public EncodeBuffer {
 public:
  int32_t m_id = 0;    // the object serial of a queued object message, else 0
  int32_t m_kind = 0;  // the message type of a queued message

  // 32 bytes, empty.
  EventBuf();
  // Deep copies: the bytes, the length, both cursors, m_id and m_kind.
  EventBuf(const EventBuf& other);
  EventBuf& operator=(const EventBuf& other);
  // The source is left without storage; it grows again when written to.
  EventBuf(EventBuf&& other) noexcept;
  EventBuf& operator=(EventBuf&& other) noexcept;
  ~EventBuf() override;

  // Doubles the capacity at least once, and on while it is below `bytes`.
  void Grow(int32_t bytes) override;
};

// A new buffer of n bytes held by a new handle: m_size = m_len = n (the bytes
// zeroed until the caller fills them) and the read position at the first bit.
GKHandle<BufferedEncodeBuffer> CreateBufferedEncodeBuffer(int32_t n);
