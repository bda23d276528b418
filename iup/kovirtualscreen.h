#pragma once
// Stand-in for the native layer's size of the virtual screen: the window
// toolkit's current entry, whole. The toolkit's native layer replaces this
// header.
#include "gk/widgets/virtualscreen.h"

// The width of the virtual screen for the current interface size.
inline int koGetVirtualScreenWidth() { return CurrentVirtualScreen().width; }
