/*
 * Produces the ramp's samples and deals them out in pieces: Mix reads the next frame number from
 * m_next, fills the buffer from Sample16 and moves m_next on by the frames written.
 */
#include "tests/support/rampcallback.h"

#include <algorithm>

namespace kestest {

// Frame 0 gives 0 / 2 - 8192 = -8192, and the largest remainder 32767 gives 16383 - 8192 = 8191.
int16_t RampCallback::Sample16(uint64_t k) {
  // A saw of period 32768 frames in steps of 1/32768, scaled to half range
  // so that its negation fits as well.
  return static_cast<int16_t>(static_cast<int32_t>((k * 7) % 32768) / 2 - 8192);
}

int32_t RampCallback::Mix(void* destination, int32_t sampleFormat, int32_t frames, int32_t channels) {
  m_calls.fetch_add(1, std::memory_order_acq_rel);
  if ((sampleFormat != 3 && sampleFormat != 6) || channels < 1 || frames < 0 || !destination) {
    m_bad.fetch_add(1, std::memory_order_acq_rel);
    return 0;
  }
  const uint64_t start = m_next.load(std::memory_order_acquire);
  const uint64_t left = m_total > start ? m_total - start : 0;
  // The smallest limit wins: with m_total 100, start 96 and 10 frames asked, count is 4. A
  // negative m_maxPerCall counts as 0.
  const int32_t count = static_cast<int32_t>(std::min<uint64_t>({static_cast<uint64_t>(frames),
                                                                 static_cast<uint64_t>(std::max(m_maxPerCall, 0)), left}));
  for (int32_t i = 0; i < count; ++i) {
    const int16_t s = Sample16(start + static_cast<uint64_t>(i));
    for (int32_t c = 0; c < channels; ++c) {
      const int16_t v = c == 0 ? s : c == 1 ? static_cast<int16_t>(-s) : 0;
      const size_t at = static_cast<size_t>(i) * static_cast<size_t>(channels) + static_cast<size_t>(c);
      if (sampleFormat == 3)
        static_cast<int16_t*>(destination)[at] = v;
      else
        static_cast<float*>(destination)[at] = static_cast<float>(v) / 32768.0f;
    }
  }
  m_next.store(start + static_cast<uint64_t>(count), std::memory_order_release);
  return count;
}

}  // namespace kestest
