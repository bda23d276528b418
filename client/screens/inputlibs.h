#pragma once
// The scripts' input-device functions, put into a Lua state once InitLua has
// made it: the table joystick over the joystick driver, gkinterface's mouse
// capture, modifier keys, input regions, touch mode and d-pad mode, and
// OVR's head-tracked flight and head-steered look settings.
#include <cstdint>
#include <lua.hpp>

void RegisterJoystickScriptFunctions(lua_State* L);
void RegisterInputScriptFunctions(lua_State* L);
void RegisterHeadFlyScriptFunctions(lua_State* L);

// A hat's direction mask (bit 0 up, 1 right, 2 down, 3 left) in degrees:
// -1 centred, 0 for a mask no single direction or neighbouring pair gives.
int HatDegrees(int32_t mask);
