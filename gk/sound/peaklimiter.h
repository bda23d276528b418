#pragma once
// The mixer's peak limiter, one output frame at a time on the audio thread
// (under the sound lock): a frame at or above the peak level sets the gain
// at once; it is held for a second after the last loud frame, then goes back
// to 1 in a straight line over the next second.
#include <algorithm>
#include <cmath>
#include <cstdint>

struct PeakLimiter {
  static constexpr int32_t kHoldFrames = 44100;

  int32_t hold = 0;
  float peak = 1.0f;
  float gain = 1.0f;
  float peakStep = 0.0f;
  float gainStep = 0.0f;
  // The ramp back is computed from where it started and the frames since,
  // not summed step by step, so it ends on time. Only a peak starts a ramp
  // (at a level of at least 1.05) and the frames are counted only while one
  // runs, at most a second's: at rest nothing counts, so a game left running
  // for days never carries the count past its range.
  float peakStart = 1.0f;
  float gainStart = 1.0f;
  int32_t ramp = 0;

  // The gain for one frame of the mix it limits.
  float Gain(float left, float right);
  // Limiting is switched off: the gain is 1, the ramp waits where it is.
  float Off() {
    gain = 1.0f;
    return 1.0f;
  }
  bool Ramping() const { return peakStart > 1.0f; }
};

inline float PeakLimiter::Gain(float left, float right) {
  if (hold > 0) {
    --hold;
  } else if (Ramping()) {
    ++ramp;
    peak = peakStart - peakStep * static_cast<float>(ramp);
    gain = std::min(gainStart - gainStep * static_cast<float>(ramp), 1.0f);
    if (peak < 1.0f) *this = PeakLimiter{};
  }
  const float m = std::max(std::fabs(left), std::fabs(right));
  // A frame that is not a finite number sets no peak: an infinite one would
  // leave the ramp back at infinity less infinity, a gain that climbs for
  // ever.
  if (!std::isfinite(m)) return gain;
  if (m >= peak) {
    hold = kHoldFrames;
    peak = m + 0.05f;
    gain = 1.0f / peak;
    peakStep = (peak - 1.0f) / kHoldFrames;
    gainStep = (gain - 1.0f) / kHoldFrames;
    peakStart = peak;
    gainStart = gain;
    ramp = 0;
  }
  if (m > 0.9f) hold = kHoldFrames;
  return gain;
}
