// Stand-in for the session's game commands (see builtincommands.h).
#include "client/builtincommands.h"

#include "gk/standins.h"

void RegisterBuiltinCommands() { NoteStandInCall("RegisterBuiltinCommands"); }
