/*
 * Pure helpers that bring volumes, pans and fade times into range for the mix.
 */
#include "gk/sound/soundsource.h"

#include <algorithm>

SoundGains GainsOf(float volume, float pan) {
  // Volume 0.8 at pan 0.5 gives left 0.4, right 0.8.
  if (pan < 0) return {volume, (pan + 1.0f) * volume};
  return {(1.0f - pan) * volume, volume};
}

float KeptVolume(float volume) { return volume > 0.0f ? std::min(volume, kMaxSoundVolume) : 0.0f; }

float KeptPan(float pan) { return pan == pan ? std::clamp(pan, -1.0f, 1.0f) : 0.0f; }

float FadeSeconds(float seconds) { return seconds > 0 ? seconds : 0.05f; }

float FadeStepFor(float seconds, float rate) {
  // Zero seconds at 44100 Hz makes 2205 frames.
  const float frames = FadeSeconds(seconds) * rate;
  return frames > 0 ? 1.0f / frames : 1.0f;
}
