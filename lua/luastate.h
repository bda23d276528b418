#pragma once
// The one Lua state of a game run: created and filled by InitLua, closed by
// ShutdownLua. Both run on the game thread.
#include <lua.hpp>

// Creates the state and registers every library, class and global the client
// offers to scripts, in a fixed order. Runs unprotected: an error on the way
// reaches the panic function (LuaPanic), which reports it and ends the
// process. Null, with the "lua ERROR" box and the run failed (FailRun), when
// there is no memory for a state.
lua_State* InitLua();

// Calls the script function OnTerminate (when it is one) under a non-fatal
// protected call, once per state: a later call does nothing. The program's
// teardown calls it before it frees anything a script can still reach.
// Accepts null.
void RunOnTerminate(lua_State* L);

// Runs OnTerminate unless it ran already, closes the toolkit binding and
// closes the state. Accepts null.
void ShutdownLua(lua_State* L);
