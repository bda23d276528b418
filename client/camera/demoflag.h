#pragma once
// Whether a recorded run is playing back: the camera and the cockpit follow
// the recording then, not the controls.
#include <cstdint>

// 1 from the end of a successful load to StopDemoPlayback.
inline int32_t g_demo_playing = 0;
