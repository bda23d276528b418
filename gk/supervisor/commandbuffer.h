#pragma once
// The growable byte buffers that hold recorded driver commands. Storage only
// grows; a buffer is emptied by setting its used size back to 0.
#include <cstdint>

class GKSimpleBuffer {
 public:
  GKSimpleBuffer() = default;
  GKSimpleBuffer(const GKSimpleBuffer&) = delete;
  GKSimpleBuffer& operator=(const GKSimpleBuffer&) = delete;
  virtual ~GKSimpleBuffer();

  virtual void Grow() = 0;

  uint8_t* m_storage = nullptr;
  uint32_t m_start = 0;  // always 0
  uint32_t m_used = 0;
  uint32_t m_capacity = 0;

 protected:
  // New storage of the capacity with the used bytes copied; the old storage
  // is freed. Running out of memory is fatal.
  void Reallocate(uint64_t capacity);
};

class CommandBuffer : public GKSimpleBuffer {
 public:
  static constexpr uint32_t kStep = 0x100000;  // 1 MB

  CommandBuffer();  // one step of capacity, empty
  // One more step of capacity.
  void Grow() override;
  // At least bytes more capacity, in whole steps.
  void GrowFor(uint64_t bytes);
};
