#pragma once
// gkinterface's software-cursor functions: image, colour, hot spot, size,
// visibility and position of the toolkit's global cursor. Each does nothing
// (and answers nothing) while there is no cursor.
#include <lua.hpp>

int LuaSetMouseCursor(lua_State* L);
int LuaSetMouseCursorIndexImage(lua_State* L);
int LuaSetMouseCursorIndexColor(lua_State* L);
int LuaSetMouseHotspot(lua_State* L);
int LuaSetMouseSize(lua_State* L);
int LuaShowMouse(lua_State* L);
int LuaHideMouse(lua_State* L);
int LuaGetMousePosition(lua_State* L);

// OVR's head-steered pointer mode.
int LuaEnableHeadMouseMode(lua_State* L);
int LuaIsHeadMouseModeEnabled(lua_State* L);
