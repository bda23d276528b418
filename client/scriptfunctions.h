#pragma once
// Puts the command machinery's script functions into a Lua state in place of
// their stand-ins: the cvar functions and RegisterCommand of the table Game,
// and the globals GKProcessCommand and GKLoadCommands.
#include <lua.hpp>

void RegisterCommandScriptFunctions(lua_State* L);
