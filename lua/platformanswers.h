#pragma once
// The scripts' questions about the platform (functions of the tables
// gkinterface and Game): the operating system and processor, and the online
// game service this client does not use. The fixed yes/no answers are those
// of lua/fixedanswers.h.
#include <lua.hpp>

// gkinterface
int LuaGetOSBuildInfo(lua_State* L);
int LuaGetOSBuildVERSIONInfo(lua_State* L);
int LuaGSType(lua_State* L);
int LuaGSGiveAchievement(lua_State* L);
// Game
int LuaGetScreenSize(lua_State* L);
