#pragma once
// A SoundCallback that writes a known ramp: frame k is (f(k), -f(k)) on the
// first two channels (mono: f(k); further channels 0), with f(k) a multiple
// of 1/32768 inside [-0.25, 0.25), so the same frame is exact in 16-bit
// (f(k) * 32768) and in float. Frame numbers run on from call to call.
//
// It can stop after a total number of frames (answering fewer than asked
// from then on) and write at most a number of frames per call, as the
// host's mixer does.
#include <atomic>
#include <cstdint>
#include <limits>

#include "include/gksounddriver.h"

namespace kestest {

class RampCallback : public SoundCallback {
 public:
  explicit RampCallback(uint64_t totalFrames = std::numeric_limits<uint64_t>::max(), int32_t maxPerCall = 4096)
      : m_total(totalFrames), m_maxPerCall(maxPerCall) {}

  // The 16-bit sample of the first channel of frame k.
  static int16_t Sample16(uint64_t k);
  static float SampleFloat(uint64_t k) { return static_cast<float>(Sample16(k)) / 32768.0f; }

  int32_t Mix(void* destination, int32_t sampleFormat, int32_t frames, int32_t channels) override;

  uint64_t FramesWritten() const { return m_next.load(std::memory_order_acquire); }
  uint64_t Calls() const { return m_calls.load(std::memory_order_acquire); }
  // Calls with a format other than 3 or 6, or a channel count below 1.
  uint64_t BadCalls() const { return m_bad.load(std::memory_order_acquire); }

 private:
  uint64_t m_total;
  int32_t m_maxPerCall;
  std::atomic<uint64_t> m_next{0};
  std::atomic<uint64_t> m_calls{0};
  std::atomic<uint64_t> m_bad{0};
};

}  // namespace kestest
