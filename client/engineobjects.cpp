// Stand-in until the global engine objects and their console commands are
// built: only the effects database exists, which start-up loads before the
// render supervisor.
#include "client/engineobjects.h"

#include "gk/fx/fxinfo.h"

void RegisterConsoleCommands() {
  if (!g_fxinfo) g_fxinfo = new FXInfo;
}

void ShutdownGame() {
  delete g_fxinfo;
  g_fxinfo = nullptr;
}
