#pragma once
// The scripts' steering of the in-flight HUD: the table radar and
// Game.Storm. Numbers accept numeric strings and count as 0 when missing,
// unless a function requires them (then it does nothing without them).
// Every function acts on the one HUD and does nothing without it (the
// storm flag excepted). Game thread only.
#include <lua.hpp>

int LuaGameStorm(lua_State* L);
int LuaRadarSetHUDIcon(lua_State* L);
int LuaRadarSetAimDirIconSize(lua_State* L);
int LuaRadarSetAimDirIcon(lua_State* L);
int LuaRadarSetAimDirIconColor(lua_State* L);
int LuaRadarSetWormholeIconSize(lua_State* L);
int LuaRadarSetNavpointFontHeight(lua_State* L);
int LuaRadarSetNavDestinationArrowIconSize(lua_State* L);
int LuaRadarSetDestArrows(lua_State* L);
int LuaRadarGetNearestObjectDistance(lua_State* L);
int LuaRadarAddAWACS(lua_State* L);
int LuaRadarRemoveAWACS(lua_State* L);
int LuaRadarClearAWACS(lua_State* L);
int LuaRadarSetRadarSelection(lua_State* L);
int LuaRadarSetRadarSelectionByPoint(lua_State* L);
int LuaRadarGetRadarSelectionID(lua_State* L);
int LuaRadarSetFriendlyStatus(lua_State* L);
int LuaRadarClearFriendlyStatus(lua_State* L);
int LuaRadarShowRadar(lua_State* L);
int LuaRadarHideRadar(lua_State* L);
int LuaRadarShow3000mNavpoint(lua_State* L);
int LuaRadarHide3000mNavpoint(lua_State* L);
int LuaRadarSetSelColor(lua_State* L);
int LuaRadarIsObjectOccluded(lua_State* L);
int LuaRadarSetViewport(lua_State* L);
