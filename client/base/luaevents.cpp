#include "client/base/luaevents.h"

#include "client/base/lualog.h"
#include "lua/base/luapcall.h"

lua_State* PushLuaFunction(const char* name) {
  lua_State* L = LuaState;
  if (!L || !name) return nullptr;
  lua_getglobal(L, name);
  if (lua_isfunction(L, -1)) return L;
  lua_pop(L, 1);
  return nullptr;
}

void FireLuaEvent(const char* name) {
  lua_State* L = PushLuaFunction("ProcessEvent");
  if (!L) return;
  if (name) {
    lua_pushstring(L, name);
  } else {
    lua_pushnil(L);
  }
  LuaPCall(L, 1, 0, false);
}

void CallLuaGlobal(const char* name) {
  if (lua_State* L = PushLuaFunction(name)) LuaPCall(L, 0, 0, false);
}

void CallOnIdle(float seconds) {
  // The frame's script step is where the lines logged since reach the
  // scripts: nothing below it is in the middle of an operation.
  DeliverScriptLogLines();
  lua_State* L = PushLuaFunction("OnIdle");
  if (!L) return;
  lua_pushnumber(L, seconds);
  LuaPCall(L, 1, 0, false);
}
