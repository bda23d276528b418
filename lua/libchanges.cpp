/*
 * Patches the standard libraries of a freshly opened Lua state. WrapGlobal captures the current
 * global as a closure's upvalue and puts the closure in its place, so the library functions must
 * exist before InstallLibraryChanges runs, and a second run would wrap the wrappers.
 */
#include "lua/libchanges.h"

#include <cstdio>

#include "lua/base/luaload.h"

namespace {

// Upvalue 1 of both wrappers is the library's own function.
int ToString(lua_State* L) {
  if (lua_gettop(L) == 0) {
    lua_pushliteral(L, "null");
    return 1;
  }
  lua_pushvalue(L, lua_upvalueindex(1));
  // Moves the library function below the arguments, where lua_call expects it; with two arguments
  // the top is then 3, so 2 are passed.
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, 1);
  return 1;
}

int Print(lua_State* L) {
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, 0);
  std::fflush(stdout);
  return 0;
}

int ClockGetTime(lua_State* L) {
  lua_pushnumber(L, 0);
  return 1;
}

void WrapGlobal(lua_State* L, const char* name, lua_CFunction wrapper) {
  lua_getglobal(L, name);
  lua_pushcclosure(L, wrapper, 1);
  lua_setglobal(L, name);
}

}  // namespace

void InstallLibraryChanges(lua_State* L) {
  WrapGlobal(L, "tostring", ToString);
  WrapGlobal(L, "print", Print);

  lua_getglobal(L, "os");
  lua_pushcfunction(L, ClockGetTime);
  lua_setfield(L, -2, "clock_gettime");
  lua_pop(L, 1);

  lua_getglobal(L, "debug");
  lua_getfield(L, -1, "traceback");
  lua_setglobal(L, "_TRACEBACK");
  lua_pop(L, 1);

  InstallArchiveLoader(L);
}
