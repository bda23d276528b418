#pragma once
// The sound settings the session's cvars publish to the sound system. The
// mixer reads them on the audio thread on every mix while the game thread
// changes them, so each is a relaxed atomic.
#include <atomic>
#include <cstdint>

struct SoundSettings {
  // Gain of the effect and vocal channels, 0..1.
  std::atomic<float> volume{1.0f};
  // Gain of both music streams, 0..1.
  std::atomic<float> musicVolume{1.0f};
  // Non-zero: the peak limiter runs.
  std::atomic<uint32_t> performAudioLimiting{1};
  // The mix-ahead in samples at 44100 Hz; kept for the options, no driver
  // reads it.
  std::atomic<int32_t> mixAheadSamples{8820};
  // The speed of sound of the positioned sounds' Doppler shift (snd_vel).
  std::atomic<float> speedOfSound{3000.0f};
};

inline SoundSettings g_sound_settings;

// Set while a station's menu scene plays: the positioned sounds marked
// "muteinstation" are silent. Game thread only.
inline int32_t g_station_menu_audio = 0;
