#pragma once
// The object engine's local owner id for the scripts: the interface script
// learns it from the server at login and hands it to the engine, which then
// tells its own objects and the player's events apart from the others.
#include <lua.hpp>

// OE.SetID(id): the engine's local owner id, the number's low 16 bits.
int LuaOESetID(lua_State* L);
// OE.GetID() -> the engine's local owner id (0 while there is no engine).
int LuaOEGetID(lua_State* L);
