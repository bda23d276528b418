#pragma once
// Puts the client shell's script functions into a Lua state once InitLua has
// made it: the session's functions of the tables Game, gkmisc, OManager, OE,
// gkinterface, joystick, OVR and TextToSpeech, which the Lua layer below
// cannot reach.
#include <lua.hpp>

// The command machinery's: the cvar functions and RegisterCommand of the
// table Game, and the globals GKProcessCommand and GKLoadCommands.
void RegisterCommandScriptFunctions(lua_State* L);

// Every script function of the client shell: the command machinery's, the
// chat filter's, the platform services' that follow session cvars, and the
// flight control's and the turret's, and the frame-rate and shell
// functions. The session calls it on the state it runs.
void RegisterClientScriptFunctions(lua_State* L);
