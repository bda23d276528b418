/*
 * Each function pushes one constant and returns 1, the count of results Lua takes from the stack,
 * without looking at its arguments.
 */
#include "lua/fixedanswers.h"

int LuaAnswerFalse(lua_State* L) {
  lua_pushboolean(L, 0);
  return 1;
}

int LuaAnswerTrue(lua_State* L) {
  lua_pushboolean(L, 1);
  return 1;
}

int LuaAnswerZero(lua_State* L) {
  lua_pushnumber(L, 0);
  return 1;
}

int LuaAnswerOne(lua_State* L) {
  lua_pushnumber(L, 1);
  return 1;
}

int LuaAnswerMinusOne(lua_State* L) {
  lua_pushnumber(L, -1);
  return 1;
}

int LuaAnswerEmptyString(lua_State* L) {
  lua_pushliteral(L, "");
  return 1;
}
