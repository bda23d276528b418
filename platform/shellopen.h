#pragma once
// Opening an address with the desktop's handler for it ("xdg-open"), as the
// shell's "open" verb does. The address is handed over as one argument of an
// argument vector, never through a shell.
#include <string>

namespace plat {

// Starts the handler for the address without waiting for it; false when it
// could not be started. Goes to the installed opener while one is set.
bool OpenWithShell(const std::string& address);

// Replaces the handler (tests record the addresses instead of opening
// them); null restores the desktop's. Returns the opener installed before.
using ShellOpener = bool (*)(const std::string& address);
ShellOpener SetShellOpener(ShellOpener opener);

}  // namespace plat
