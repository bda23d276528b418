#pragma once
// Stand-in for the window toolkit's pointer dispatch to its dialogs and the
// factors of the current UI size: no dialog takes an event, and window
// positions are virtual-screen positions. The window toolkit replaces this
// header.
#include <cstdint>

struct UIScale {
  float scaleX = 1.0f, scaleY = 1.0f;
  float offsetX = 0.0f, offsetY = 0.0f;
  int width = 1920, height = 1080;
};

inline UIScale CurrentUIScale() { return UIScale{}; }

// Give a button or a move to the dialog under the pointer: non-zero when one
// took it.
inline int DispatchMouseButton(int32_t, float, float, int32_t) { return 0; }
inline int DispatchMouseMove(float, float, int32_t) { return 0; }
