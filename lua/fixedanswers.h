#pragma once
// Script functions that give one fixed answer whatever their arguments. They
// keep the interface of platform services this client does not have (touch
// screens, pens, head-mounted displays, speech, stored preferences, online
// game services), so the same scripts run unchanged.
#include <lua.hpp>

int LuaAnswerFalse(lua_State* L);
int LuaAnswerTrue(lua_State* L);
int LuaAnswerZero(lua_State* L);
int LuaAnswerOne(lua_State* L);
int LuaAnswerMinusOne(lua_State* L);
int LuaAnswerEmptyString(lua_State* L);
