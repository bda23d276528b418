#pragma once
// The virtual screens widgets are laid out in, the process-wide index of the
// current one (the user-interface size), and per size the factors and
// offsets that turn window positions into virtual-screen positions.
#include <cstdint>

struct VirtualScreenSize {
  int32_t width;
  int32_t height;
};

inline constexpr VirtualScreenSize kVirtualScreenSizes[2] = {{1920, 1080}, {3840, 2160}};

// 0: 1920 x 1080, 1: 3840 x 2160 (the large user-interface setting).
extern int32_t g_ui_size_index;

// The shell's VR mode flag: while set the toolkit lays out on an 800 x 500
// virtual screen. This client drives no head-mounted display, so nothing
// sets it ("-doVR" is accepted and has no effect); it stays off.
extern bool g_vr_mode;
inline constexpr VirtualScreenSize kVRVirtualScreen = {800, 500};

// The current entry; an index outside the table reads entry 0.
inline int32_t CurrentUISizeIndex() { return g_ui_size_index == 1 ? 1 : 0; }
inline VirtualScreenSize CurrentVirtualScreen() { return kVirtualScreenSizes[CurrentUISizeIndex()]; }

// Pointer factors of one size: x' = (x + offsetX) * scaleX, likewise y.
struct UIScaleFactors {
  float scaleX = 1.0f, scaleY = 1.0f;
  float offsetX = 0.0f, offsetY = 0.0f;
};
extern UIScaleFactors g_ui_scale_factors[2];

// The factors of the current size with its virtual screen.
struct UIScale {
  float scaleX = 1.0f, scaleY = 1.0f;
  float offsetX = 0.0f, offsetY = 0.0f;
  int width = 1920, height = 1080;
};
UIScale CurrentUIScale();
