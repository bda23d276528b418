#pragma once
// Opens the binding's part of the table iup in a bare state the way the
// toolkit's start-up does, for the tests and the fuzz targets: a table iup
// falling back to the globals, the core functions and the key constants
// registered in it, then the two toolkit scripts run with iup as their
// globals. The scripts' texts are the caller's (the tests read them from
// tests/data). False when a script did not run.
#include <lua.hpp>

#include <string>

#include "iuplua5/iuplua.h"
#include "iuplua5/iupluakeys.h"

namespace bindingtest {

inline bool RunToolkitScript(lua_State* L, const std::string& code, const char* name) {
  const std::string chunkName = std::string("@") + name;
  return !code.empty() &&
         iupluaReportStatus(L, luaL_loadbuffer(L, code.data(), code.size(), chunkName.c_str())) == 0;
}

inline bool OpenBindingWith(lua_State* L, const std::string& iuplua, const std::string& constants) {
  lua_newtable(L);
  lua_newtable(L);
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, -2);
  lua_setglobal(L, "iup");
  iupluaChangeEnv(L);
  const int saved = lua_gettop(L);
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  luaL_register(L, nullptr, kIupluaCoreFunctions);
  lua_settop(L, saved);
  iupluaRegisterKeys(L);
  const bool ran =
      RunToolkitScript(L, iuplua, "lua/iup/iuplua.lua") && RunToolkitScript(L, constants, "lua/iup/constants.lua");
  iupluaRestoreEnv(L, saved);
  return ran;
}

}  // namespace bindingtest
