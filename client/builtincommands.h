#pragma once
// Stand-in for the session's game commands ("Throttle", "Activate", the
// windows' toggles and the weapon groups): none is registered yet. The
// built-in commands work replaces this header and builtincommands.cpp in
// place.

// Links the game commands at the head of the command list.
void RegisterBuiltinCommands();
