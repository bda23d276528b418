#pragma once
// Stand-in for the cinematics as the game's shutdown and the camera see
// them: none runs unless a test makes one. The cinematics work replaces this
// header.
#include <cstdint>

class Cinematic {
 public:
  Cinematic() = default;
  Cinematic(const Cinematic&) = delete;
  Cinematic& operator=(const Cinematic&) = delete;
  virtual ~Cinematic() = default;
  // Whether the cockpit and the ship-relative view stay in force.
  virtual bool KeepsCockpit() { return false; }
};

// The running cinematic, or null.
inline Cinematic* g_current_cinematic = nullptr;
// Advances the running cinematic; true when one ran this frame (the camera
// modes then skip it). The stand-in only reports whether one exists.
inline bool UpdateCinematic(int32_t now) {
  (void)now;
  return g_current_cinematic != nullptr;
}
// Whether space debris is drawn (cinematics hide it).
inline int32_t g_space_junk_visible = 1;
// Whether positioned sounds play as in a station menu.
inline int32_t g_station_menu_audio = 0;
