#pragma once
// The script library bit: 32-bit integer operations on Lua numbers.
#include <lua.hpp>

// bit.band, also registered as math3d.BitAnd.
int LuaBitAnd(lua_State* L);
