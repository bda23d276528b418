#pragma once
// The frame targets as the client shell sees them: the render core's targets
// and the resolution switch the scripts steer.
#include <cstdint>
#include <lua.hpp>

#include "gk/supervisor/frametargets.h"

// Switches to resolution index 0 or 1 (others are refused with a log line).
// A change of width points the frame at the other target, renews
// "BGBUFFER" and calls the script global HUDReload.
void SetFrameResolution(int32_t index);

// Game.SetBufferSize(index), Game.SetTileGridSize(n), Game.GetTileGridSize().
int LuaSetBufferSize(lua_State* L);
int LuaSetTileGridSize(lua_State* L);
int LuaGetTileGridSize(lua_State* L);
// Puts the functions above into the table Game.
void RegisterFrameTargetScriptFunctions(lua_State* L);
