/*
 * Holds the size index and per-size pointer factors, and copies the current size's factors and
 * dimensions into one value.
 */
#include "gk/widgets/virtualscreen.h"

int32_t g_ui_size_index = 0;
bool g_vr_mode = false;
UIScaleFactors g_ui_scale_factors[2];

UIScale CurrentUIScale() {
  const int index = CurrentUISizeIndex();
  const UIScaleFactors& f = g_ui_scale_factors[index];
  const VirtualScreenSize& screen = kVirtualScreenSizes[index];
  return UIScale{f.scaleX, f.scaleY, f.offsetX, f.offsetY, screen.width, screen.height};
}
