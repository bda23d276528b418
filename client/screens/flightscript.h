#pragma once
// The script functions of the flight control and the turret, in the table
// Game.
#include <lua.hpp>

int LuaSetControlledShip(lua_State* L);
int LuaGetCurrentPhysicalInputControls(lua_State* L);
int LuaPlayerHasMoved(lua_State* L);
int LuaClearPlayerMovedFlag(lua_State* L);
int LuaSetPlayerMovedFlag(lua_State* L);
int LuaEnableInput(lua_State* L);
int LuaDisableInput(lua_State* L);
int LuaIsInputEnabled(lua_State* L);
int LuaEnableWeapons(lua_State* L);
int LuaDisableWeapons(lua_State* L);
int LuaAreWeaponsEnabled(lua_State* L);
int LuaGetFlightMode(lua_State* L);
int LuaSetFlightMode(lua_State* L);
int LuaGetDesiredSpeed(lua_State* L);
int LuaSetDesiredSpeed(lua_State* L);

int LuaEnterTurret(lua_State* L);
int LuaLeaveTurret(lua_State* L);
int LuaGetTurretObjectID(lua_State* L);
int LuaGetTurretHealth(lua_State* L);

// Puts all of them into the table Game.
void RegisterFlightScriptFunctions(lua_State* L);
