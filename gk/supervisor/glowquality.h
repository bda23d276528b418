#pragma once
// The glow quality: non-zero draws the glow at 512 texels high with five
// blur steps, 0 at 256 with four.
#include <cstdint>

inline int32_t g_glow_quality = 2;

// The driver option of a wide frame (two screens side by side), over which
// the glow target is twice as wide.
inline constexpr int32_t kOptionWideScreen = 7;

// The composite quad's corners in viewport units: the frame; and under the
// wide option, where the driver squeezes such drawing into the middle
// monitor, the frame again from one monitor left of it to one right.
inline constexpr float kGlowCompositePositions[12] = {1, 1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0};
inline constexpr float kGlowWideCompositePositions[12] = {2, 1, 0, -1, 1, 0, 2, 0, 0, -1, 0, 0};

// A different quality rebuilds the supervisor's glow resources; the same
// one does nothing.
void SetGlowQuality(int32_t quality);
