#pragma once
// Functions of the table Game that steer the session's run.
#include <lua.hpp>

// Game.Quit([code]): asks every running main loop to end after the current
// frame. A code, when given and not nil, must be a number.
int LuaQuit(lua_State* L);
// Game.SetPlayerCharId(id): a number or a numeric string, truncated toward
// zero; anything else stores 0.
int LuaSetPlayerCharId(lua_State* L);
