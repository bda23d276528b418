#pragma once
// The glow quality: non-zero draws the glow at 512 texels high with five
// blur steps, 0 at 256 with four.
#include <cstdint>

inline int32_t g_glow_quality = 2;

// The driver option of a wide frame (two screens side by side), over which
// the glow target is twice as wide.
inline constexpr int32_t kOptionWideScreen = 7;

// A different quality rebuilds the supervisor's glow resources; the same
// one does nothing.
void SetGlowQuality(int32_t quality);
