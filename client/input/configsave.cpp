#include "client/input/configsave.h"

#include <cstdio>

#include "client/base/cvars.h"
#include "client/input/inputmanager.h"
#include "gk/gamelog.h"
#include "platform/files.h"

namespace {

constexpr const char* kConfigFile = "wgaf.cfg";

}  // namespace

void SaveConfigIfDirty() {
  if (!ConfigDirty) return;
  ConfigDirty = false;
  if (!TheInputManager || !ConfigLoaded) return;
  // One replacement of the whole file, so a failure keeps the old one.
  const bool written = plat::ReplaceFile(kConfigFile, [](FILE* file) {
    WriteAliases(file);
    if (!TheInputManager->SaveBindings(file)) return false;
    WriteCVars(file);
    return true;
  });
  if (!written) LogPrintf(g_game_log, "Cannot write %s; it was not changed.\n", kConfigFile);
}
