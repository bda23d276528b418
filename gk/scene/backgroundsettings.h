#pragma once
// The background's detail settings, written through the session's cvars
// "rHiRezBK" (0 to 6: elements above the level are baked into the sky-box
// cube, 6 draws all live) and "rDoFogBlobs" (whether the fog and storm
// particle fields show). Read once a frame by the current background.
#include <cstdint>

struct BackgroundSettings {
  int32_t rHiRezBK = -1;
  int32_t rDoFogBlobs = 1;
};
inline BackgroundSettings g_background_settings;
