#pragma once
// The width of the virtual screen the toolkit lays its elements out on: the
// VR screen in VR mode, else the window toolkit's current virtual screen; a third of it while the graphics
// driver spans three monitors (driver option 7), as the shell shifts
// pointer input by the same third.
#include "gk/supervisor/supervisor.h"
#include "gk/widgets/virtualscreen.h"
#include "include/gkgl.h"

// The graphics driver's option that tells its three-monitor surround mode.
inline constexpr int32_t kSurroundOption = 7;

inline int koGetVirtualScreenWidth() {
  const int width = g_vr_mode ? kVRVirtualScreen.width : CurrentVirtualScreen().width;
  GKGL* gl = g_supervisor ? g_supervisor->CurrentGKGL() : nullptr;
  return gl && gl->GetOption(kSurroundOption) != 0 ? width / 3 : width;
}
