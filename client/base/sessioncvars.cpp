#include "client/base/sessioncvars.h"

#include <array>
#include <cmath>

#include "gk/sound/soundsettings.h"

SessionCVarValues g_cvars;

void PublishSoundCVars() {
  g_sound_settings.volume = g_cvars.snd_volume;
  g_sound_settings.musicVolume = g_cvars.snd_musicvolume;
  g_sound_settings.performAudioLimiting = g_cvars.snd_performAudioLimiting;
  g_sound_settings.speedOfSound = g_cvars.snd_vel;
}

namespace {

constexpr int kLODLevels = 20;

const std::array<float, kLODLevels>& SceneTable() {
  static const std::array<float, kLODLevels> table = [] {
    std::array<float, kLODLevels> t{};
    for (int i = 0; i < kLODLevels; ++i) t[i] = static_cast<float>(std::pow(10.0, 8.0 * (19 - i) / 19.0));
    return t;
  }();
  return table;
}

const std::array<float, kLODLevels>& DistanceTable() {
  static const std::array<float, kLODLevels> table = [] {
    std::array<float, kLODLevels> t{};
    for (int i = 0; i < kLODLevels; ++i) t[i] = 3.0f - 3.0f * static_cast<float>(i) / 19.0f;
    return t;
  }();
  return table;
}

// A bias as "wgaf.cfg" keeps it, in millionths ("%f"): a table value read
// back from its saved text may lie a rounding above the table's own, and
// must still find its own row.
double SavedMillionths(float value) { return std::nearbyint(static_cast<double>(value) * 1e6); }

int IndexIn(const std::array<float, kLODLevels>& table, float value) {
  const double saved = SavedMillionths(value);
  for (int i = kLODLevels - 1; i >= 0; --i) {
    if (value <= table[i] || saved <= SavedMillionths(table[i])) return i;
  }
  return 0;
}

}  // namespace

const std::array<float, kLODLevels>& SceneLODTable() { return SceneTable(); }

int SceneLODIndex(float value) { return IndexIn(SceneTable(), value); }
int DistanceLODIndex(float value) { return IndexIn(DistanceTable(), value); }
