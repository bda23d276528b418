#pragma once
// Stand-in for the cinematics as the game's shutdown stops them: none ever
// runs yet. The cinematics work replaces this header.
#include <cstdint>

class Cinematic {
 public:
  Cinematic() = default;
  Cinematic(const Cinematic&) = delete;
  Cinematic& operator=(const Cinematic&) = delete;
  virtual ~Cinematic() = default;
};

// The running cinematic, or null.
inline Cinematic* g_current_cinematic = nullptr;
// Whether space debris is drawn (cinematics hide it).
inline int32_t g_space_junk_visible = 1;
// Whether positioned sounds play as in a station menu.
inline int32_t g_station_menu_audio = 0;
