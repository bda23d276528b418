#pragma once
// The effects settings, written through the session's cvars: "rDoEffects"
// (the effects quality level: an effect with quality shutoff q plays only
// at levels above q, nothing is drawn at 0, and rates and levels of detail
// scale with it), "rDoSpaceJunk" (the density of the particle fields,
// 0 to 3) and "rglow" (the glow pass drawn, and flares chosen by it).
#include <algorithm>
#include <cstdint>

struct FXSettings {
  int32_t rDoEffects = 3;
  int32_t rDoSpaceJunk = 2;
  int32_t rglow = 1;
};
inline FXSettings g_fx_settings;

// The quality level as the effects read it: 0 to 3 whatever was set.
inline int32_t EffectsQuality() { return std::clamp(g_fx_settings.rDoEffects, 0, 3); }
