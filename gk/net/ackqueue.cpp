/*
 * Push and Take keep a ring in arrival order and a flag per value in step, so a number can return
 * once taken.
 */
#include "gk/net/ackqueue.h"

#include <cstring>

void AckQueue::Clear() {
  std::memset(m_waiting, 0, sizeof(m_waiting));
  m_head = 0;
  m_count = 0;
}

void AckQueue::Push(uint8_t sequence) {
  if (m_waiting[sequence]) return;
  // The index wraps: head 250 with 10 waiting writes slot 4.
  m_ring[(m_head + m_count) & 255] = sequence;
  m_waiting[sequence] = true;
  ++m_count;
}

int AckQueue::Take(uint8_t* out, int max) {
  int n = 0;
  while (n < max && m_count > 0) {
    uint8_t s = m_ring[m_head];
    m_head = (m_head + 1) & 255;
    --m_count;
    m_waiting[s] = false;
    out[n++] = s;
  }
  return n;
}
