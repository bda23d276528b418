#include "lua/base/luamainthread.h"

namespace {
// The registry key under which the main thread is kept.
char g_mainThreadKey;
}  // namespace

lua_State* LuaMainThread(lua_State* L) {
  if (lua_pushthread(L) == 1) {
    lua_pushlightuserdata(L, &g_mainThreadKey);
    lua_insert(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
    return L;
  }
  lua_pop(L, 1);
  lua_pushlightuserdata(L, &g_mainThreadKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  lua_State* main = lua_tothread(L, -1);
  lua_pop(L, 1);
  return main ? main : L;
}
