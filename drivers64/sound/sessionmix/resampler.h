#pragma once
// The render thread's linear resampler: the host's stereo mix, pulled in
// blocks of 4096 frames into a staging buffer, read at the ratio of the
// stream rate to the device's rate, each output frame interpolated between
// two neighbouring staging frames. The staging buffer starts silent and is
// first filled when the read position passes its end.
//
// One resampler per render thread: a new thread starts from silence and
// takes the ratio of its own rates.
#include <cstdint>
#include <vector>

#include "include/gksounddriver.h"

namespace sessionmix {

class LinearResampler {
 public:
  static constexpr uint32_t kStagingFrames = 4096;

  // ratio: stream rate / device rate.
  explicit LinearResampler(float ratio);

  // Writes frames frames of channels floats at out: the first two channels
  // interpolated (one channel: the left), further channels silent.
  void Render(float* out, uint32_t frames, uint32_t channels, SoundCallback* mixer);

 private:
  void Refill(SoundCallback* mixer);

  std::vector<float> m_staging;  // kStagingFrames stereo frames
  uint32_t m_index = 0;          // staging frame of "next"
  float m_current[2] = {0.0f, 0.0f};
  float m_next[2] = {0.0f, 0.0f};
  float m_phase = 0.0f;
  float m_ratio;
};

}  // namespace sessionmix
