#pragma once
// Stand-in for the session's game commands ("Throttle", "Activate", the
// windows' toggles and the weapon groups): none is registered yet. The
// built-in commands work replaces this header and builtincommands.cpp in
// place.
#include <cstdint>

// Session values the scripts set (Game.SetCurrentSector); 0 at start.
inline int32_t g_current_sector_id = 0;

// Links the game commands at the head of the command list.
void RegisterBuiltinCommands();
