/*
 * Holds a copy of the last registered drawer; callers get a pointer into that slot, so a later
 * registration changes what they hold.
 */
#include "gk/supervisor/debuglines.h"

#include "gk/gamelog.h"

namespace {

// The one slot, filled at start-up.
DebugLineDrawer g_debug_line_drawer;

}  // namespace

void SetDebugLineDrawer(const DebugLineDrawer& drawer) { g_debug_line_drawer = drawer; }

const DebugLineDrawer* CurrentDebugLineDrawer() {
  if (g_debug_line_drawer.material && g_debug_line_drawer.drawLine) return &g_debug_line_drawer;
  LogPrintf(g_game_log, "Debug lines are not drawn: no line drawing was registered\n");
  return nullptr;
}
