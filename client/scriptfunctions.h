#pragma once
// Puts the client shell's script functions into a Lua state in place of
// their stand-ins, once InitLua has made it.
#include <lua.hpp>

// The command machinery's: the cvar functions and RegisterCommand of the
// table Game, and the globals GKProcessCommand and GKLoadCommands.
void RegisterCommandScriptFunctions(lua_State* L);

// Every script function of the client shell: the command machinery's, the
// chat filter's, the platform services' that follow session cvars, and the
// flight control's and the turret's, and the frame-rate and shell
// functions. The session calls it on the state it runs.
void RegisterClientScriptFunctions(lua_State* L);
