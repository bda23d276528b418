#pragma once
// The last 128 sequence numbers received, so that a packet that arrives again
// (its acknowledgement was lost, or the network doubled it) is not delivered
// twice.
#include <cstdint>

class SeenSequenceRing {
 public:
  static constexpr int kSize = 128;

  void Clear() {
    m_next = 0;
    m_count = 0;
  }
  bool Contains(uint8_t sequence) const {
    for (int i = 0; i < m_count; ++i) {
      if (m_seen[i] == sequence) return true;
    }
    return false;
  }
  // Stores the number in place of the oldest once the ring is full.
  void Remember(uint8_t sequence) {
    m_seen[m_next] = sequence;
    m_next = (m_next + 1) % kSize;
    if (m_count < kSize) ++m_count;
  }
  int Count() const { return m_count; }

 private:
  uint8_t m_seen[kSize] = {};
  int m_next = 0;
  int m_count = 0;
};
