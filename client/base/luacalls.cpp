/*
 * Wraps one protected call of a Lua global: the constructor notes the stack top and pushes the
 * function, the caller pushes arguments, and Run or RunQuietly calls it and restores that top.
 */
#include "client/base/luacalls.h"

#include "lua/base/luapcall.h"

LuaGlobalCall::LuaGlobalCall(lua_State* L, const char* name) : m_L(L), m_top(L ? lua_gettop(L) : 0) {
  // The function, its arguments and what the protected call adds.
  if (!L || !lua_checkstack(L, kArgumentRoom + 4)) return;
  lua_getglobal(L, name);
  if (lua_isfunction(L, -1)) {
    m_found = true;
  } else {
    lua_settop(L, m_top);
  }
}

LuaGlobalCall::~LuaGlobalCall() {
  if (m_L) lua_settop(m_L, m_top);
}

int LuaGlobalCall::Run(int nargs, bool fatal) {
  if (!m_found) return LUA_ERRRUN;
  // One object makes one call; a second Run returns LUA_ERRRUN.
  m_found = false;
  const int status = LuaPCall(m_L, nargs, 0, fatal);
  lua_settop(m_L, m_top);
  return status;
}

void LuaGlobalCall::RunQuietly(int nargs) {
  if (!m_found) return;
  m_found = false;
  lua_pcall(m_L, nargs, 0, 0);
  lua_settop(m_L, m_top);
}
