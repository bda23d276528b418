#pragma once
// The rewriting of "wgaf.cfg" from the aliases, the key bindings of the input
// manager and the saved cvars.
#include "client/base/commandfile.h"

// Rewrites "wgaf.cfg" when it is dirty and may be written.
void SaveConfigIfDirty();
