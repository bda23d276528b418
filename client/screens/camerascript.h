#pragma once
// The script functions of the camera, in the table Game.
#include <lua.hpp>

// SetCameraMode(mode [, keepFrame [, takeFocus]]).
int LuaSetCameraMode(lua_State* L);
// GetCameraMode() -> number.
int LuaGetCameraMode(lua_State* L);
// SetupStationCamera(position, owner, serial, overhead [, direction [, fixed]]).
int LuaSetupStationCamera(lua_State* L);
// SetListener(position, velocity, orientation).
int LuaSetListener(lua_State* L);

// Puts all of them into the table Game.
void RegisterCameraScriptFunctions(lua_State* L);
