#include "gk/sound/soundsource.h"

SoundGains GainsOf(float volume, float pan) {
  if (pan < 0) return {volume, (pan + 1.0f) * volume};
  return {(1.0f - pan) * volume, volume};
}

float FadeSeconds(float seconds) { return seconds > 0 ? seconds : 0.05f; }

float FadeStepFor(float seconds, float rate) {
  const float frames = FadeSeconds(seconds) * rate;
  return frames > 0 ? 1.0f / frames : 1.0f;
}
