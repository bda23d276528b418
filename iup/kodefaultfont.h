#pragma once
// Stand-in for the native layer's default font size: it writes only the
// window toolkit's default scroll-bar width. The native layer's fonts
// (the size-record choice, the default font size and character width)
// replace it.
#include "gk/widgets/gkscrollbar.h"

inline void koSetDefaultFontSize(float size) { g_default_scrollbar_width = size; }
