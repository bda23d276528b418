/*
 * Calls global Lua functions from C++, and does nothing when there is no Lua state or the global
 * is not a function.
 */
#include "client/luaevents.h"

#include <lua.hpp>

#include "lua/luapcall.h"

void FireLuaEvent(const char* name) {
  lua_State* L = LuaState;
  if (!L) return;
  lua_getglobal(L, "ProcessEvent");
  if (!lua_isfunction(L, -1)) {
    lua_pop(L, 1);
    return;
  }
  // A null name still fires the event, with nil as its argument.
  if (name) {
    lua_pushstring(L, name);
  } else {
    lua_pushnil(L);
  }
  LuaPCall(L, 1, 0, false);
}

void CallLuaGlobal(const char* name) {
  lua_State* L = LuaState;
  if (!L || !name) return;
  lua_getglobal(L, name);
  if (!lua_isfunction(L, -1)) {
    lua_pop(L, 1);
    return;
  }
  LuaPCall(L, 0, 0, false);
}
