#pragma once
// Stand-in for the window toolkit's virtual screens: the two sizes widgets
// are laid out in, and the process-wide index of the current one (the UI
// size). The window toolkit replaces this header.
#include <cstdint>

struct VirtualScreenSize {
  int32_t width;
  int32_t height;
};

inline constexpr VirtualScreenSize kVirtualScreenSizes[2] = {{1920, 1080}, {3840, 2160}};

// 0: 1920 x 1080, 1: 3840 x 2160 (the large user-interface setting).
inline int32_t g_ui_size_index = 0;

// The current entry; an index outside the table reads entry 0.
inline VirtualScreenSize CurrentVirtualScreen() { return kVirtualScreenSizes[g_ui_size_index == 1 ? 1 : 0]; }
