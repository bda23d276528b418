#pragma once
// A byte ring of power-of-two size with a read and a write position. One byte
// always stays free, so equal positions mean empty. GKSimpleLockBuffer grows
// instead of failing when a write does not fit.
#include <cstdint>

#include "platform/sync.h"

class GKRingBuffer {
 public:
  // The size is rounded up to a power of two (at least 2).
  explicit GKRingBuffer(uint32_t size = 256);
  GKRingBuffer(const GKRingBuffer&) = delete;
  GKRingBuffer& operator=(const GKRingBuffer&) = delete;

  // Called when a write of bytesWanted does not fit. The base only reports.
  virtual void MakeRoom(uint32_t bytesWanted);
  // Virtual (after MakeRoom) so that a lock buffer deleted through its base
  // still releases its lock.
  virtual ~GKRingBuffer();

  // Appends n bytes and returns the new write position. When the room is
  // still too small after MakeRoom, nothing is written (stored bytes are
  // never overwritten) and the position is returned unchanged.
  uint32_t Write(const void* source, uint32_t n);
  // Takes n bytes from the read position; the caller reads only what is stored.
  void Read(void* destination, uint32_t n);

  uint32_t GetAvailableSpace() const;
  uint32_t GetUsedSpace() const { return m_mask - GetAvailableSpace(); }
  uint32_t Size() const { return m_mask + 1; }
  uint32_t ReadPosition() const { return m_read; }
  uint32_t WritePosition() const { return m_write; }

 protected:
  // Doubles the storage, keeping the stored bytes and their order. False when
  // the ring cannot grow any further.
  bool Grow();

 private:
  uint8_t* m_data = nullptr;
  uint32_t m_read = 0;
  uint32_t m_write = 0;
  uint32_t m_mask = 0;
};

class GKSimpleLockBuffer : public GKRingBuffer {
 public:
  explicit GKSimpleLockBuffer(uint32_t size = 256) : GKRingBuffer(size) {}

  // Grows under the buffer's own lock until the bytes fit.
  void MakeRoom(uint32_t bytesWanted) override;

 private:
  plat::Mutex m_lock;
};
