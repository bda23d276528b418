/*
 * Turns stereo blocks pulled from the mixer into output frames at another rate. Render
 * interpolates between m_current and m_next, advances the phase, and calls Refill when the read
 * index leaves the staging block. Index, phase and both neighbour frames persist between calls, so
 * successive output buffers join without a break.
 */
#include "drivers64/sound/sessionmix/resampler.h"

#include <algorithm>

namespace sessionmix {

LinearResampler::LinearResampler(float ratio) : m_staging(size_t{kStagingFrames} * 2, 0.0f), m_ratio(ratio) {}

void LinearResampler::Refill(SoundCallback* mixer) {
  uint32_t filled = 0;
  while (filled < kStagingFrames && mixer) {
    const int32_t n = mixer->Mix(m_staging.data() + size_t{filled} * 2, kSoundSampleFloat,
                                 static_cast<int32_t>(kStagingFrames - filled), 2);
    // A mixer that gives nothing leaves the rest silent rather than
    // holding the render thread in this loop.
    if (n <= 0) break;
    // The clamp keeps filled within the block even if the mixer reports more frames than it was
    // asked for.
    filled += std::min(static_cast<uint32_t>(n), kStagingFrames - filled);
  }
  std::fill(m_staging.begin() + size_t{filled} * 2, m_staging.end(), 0.0f);
}

void LinearResampler::Render(float* out, uint32_t frames, uint32_t channels, SoundCallback* mixer) {
  if (!out || channels == 0) return;
  for (uint32_t j = 0; j < frames; ++j) {
    float* frame = out + size_t{j} * channels;
    frame[0] = m_current[0] + (m_next[0] - m_current[0]) * m_phase;
    if (channels > 1) frame[1] = m_current[1] + (m_next[1] - m_current[1]) * m_phase;
    std::fill(frame + std::min(channels, 2u), frame + channels, 0.0f);
    m_phase += m_ratio;
    if (m_phase < 1.0f) continue;
    const auto whole = static_cast<uint32_t>(m_phase);
    m_index += whole;
    // The fraction carries over: at ratio 1.5 a phase of 0.75 becomes 2.25, which moves the index
    // by 2 and leaves 0.25.
    m_phase -= static_cast<float>(whole);
    if (m_index < kStagingFrames) {
      m_current[0] = m_staging[size_t{m_index - 1} * 2];
      m_current[1] = m_staging[size_t{m_index - 1} * 2 + 1];
    } else {
      m_index %= kStagingFrames;
      if (m_index == 0) {
        // The last frame of the old block is the left neighbour of the
        // first of the new one.
        m_current[0] = m_staging[size_t{kStagingFrames - 1} * 2];
        m_current[1] = m_staging[size_t{kStagingFrames - 1} * 2 + 1];
        Refill(mixer);
      } else {
        // Here both neighbours lie in the new block, so it must be loaded first: index 4095 plus 2
        // wraps to 1, giving frames 0 and 1.
        Refill(mixer);
        m_current[0] = m_staging[size_t{m_index - 1} * 2];
        m_current[1] = m_staging[size_t{m_index - 1} * 2 + 1];
      }
    }
    m_next[0] = m_staging[size_t{m_index} * 2];
    m_next[1] = m_staging[size_t{m_index} * 2 + 1];
  }
}

}  // namespace sessionmix
