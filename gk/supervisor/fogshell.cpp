/*
 * Keeps one function pointer: registering again replaces it, registering null empties it, and
 * every fetch while it is empty logs a line.
 */
#include "gk/supervisor/fogshell.h"

#include "gk/gamelog.h"

namespace {

// The one slot, filled at start-up.
FogShellDistance g_fog_shell_distance = nullptr;

}  // namespace

void SetFogShellDistance(FogShellDistance query) { g_fog_shell_distance = query; }

FogShellDistance CurrentFogShellDistance() {
  if (!g_fog_shell_distance)
    LogPrintf(g_game_log, "Fog volume shells are not tested: no distance query was registered\n");
  return g_fog_shell_distance;
}
