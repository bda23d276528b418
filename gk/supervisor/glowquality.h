#pragma once
// Stand-in for the glow quality switch: there are no glow buffers yet, so
// only the level is kept. The glow work replaces this header.
#include <cstdint>

#include "gk/standins.h"

inline int32_t g_glow_quality = 0;

// Switches the glow buffers between 512 and 256 texels by quality level.
inline void SetGlowQuality(int32_t level) {
  NoteStandInCall("SetGlowQuality");
  g_glow_quality = level;
}
