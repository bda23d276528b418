#pragma once
// Sequence numbers received and still to be acknowledged, oldest first, each
// at most once. They leave seven at a time in the headers of outgoing
// datagrams.
#include <cstdint>

class AckQueue {
 public:
  AckQueue() { Clear(); }

  void Clear();
  // Appends the number unless it is already waiting.
  void Push(uint8_t sequence);
  // Moves up to max numbers from the front into out; gives how many.
  int Take(uint8_t* out, int max);

  bool Empty() const { return m_count == 0; }
  int Size() const { return m_count; }
  bool Contains(uint8_t sequence) const { return m_waiting[sequence]; }

 private:
  // 256 slots hold every distinct byte value, so the ring never overflows.
  uint8_t m_ring[256];
  bool m_waiting[256];
  int m_head = 0;
  int m_count = 0;
};
