// Error reports, the binding's own chunks, the globals switch of the binding
// opens, and the idle function.
#include <cstdio>

#include "iup/iup.h"
#include "iuplua5/iuplua.h"
#include "iuplua5/iupluafunctions.h"
#include "lua/base/luanumbers.h"
#include "lua/base/luaregister.h"

namespace {

constexpr const char* kIdleFunction = "_IUP_LUA_IDLE_FUNC_";

void PrintLine(const char* text) {
  std::printf("%s\n", text ? text : "");
  std::fflush(stdout);
}

}  // namespace

// Unprotected, an error raised by the reporter would unwind into code that
// runs no Lua (start-up), so it is called protected.
void iupluaReportError(lua_State* L, const char* message) {
  const int top = lua_gettop(L);
  if (!lua_checkstack(L, 4)) {
    PrintLine(message);
    return;
  }
  if (iupluaPushIup(L)) {
    iupluaPushField(L, -1, "_ERRORMESSAGE");
    lua_remove(L, -2);
  } else {
    lua_pushnil(L);
  }
  if (lua_isnil(L, -1)) {
    lua_settop(L, top);
    PrintLine(message);
    return;
  }
  if (message)
    lua_pushstring(L, message);
  else
    lua_pushnil(L);
  if (lua_pcall(L, 1, 0, 0) != 0) {
    const char* failure = lua_tostring(L, -1);
    PrintLine(message);
    PrintLine(failure ? failure : "(error with no message)");
  }
  lua_settop(L, top);
}

// A _TRACEBACK that is no function would turn every error into "error in
// error handling"; the chunk then runs without a handler and keeps its
// message.
int iupluaCallChunk(lua_State* L) {
  const int chunk = lua_gettop(L);
  lua_pushliteral(L, "_TRACEBACK");
  lua_rawget(L, LUA_GLOBALSINDEX);
  if (!lua_isfunction(L, -1)) {
    lua_pop(L, 1);
    return lua_pcall(L, 0, 0, 0);
  }
  lua_insert(L, chunk);
  const int status = lua_pcall(L, 0, 0, chunk);
  lua_remove(L, chunk);
  return status;
}

int iupluaReportStatus(lua_State* L, int status) {
  if (status == 0) {
    status = iupluaCallChunk(L);
    if (status == 0) return 0;
  }
  const int type = lua_type(L, -1);
  const char* message =
      type == LUA_TSTRING || type == LUA_TNUMBER ? lua_tostring(L, -1) : "(error with no message)";
  iupluaReportError(L, message);
  lua_pop(L, 1);
  return status;
}

void iupluaChangeEnv(lua_State* L) {
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  if (iupluaPushIup(L)) lua_replace(L, LUA_GLOBALSINDEX);
}

void iupluaNoteFunction(const char* name) { NoteLuaRegistration("iup", name); }

void iupluaRegisterFunctions(lua_State* L, const luaL_Reg* functions) {
  for (const luaL_Reg* f = functions; f->name; ++f) {
    iupluaNoteFunction(f->name);
    iupluaPushFunction(L, f->func);
    lua_setfield(L, -2, f->name);
  }
}

void iupluaRestoreEnv(lua_State* L, int savedIndex) {
  if (savedIndex < 0 && savedIndex > LUA_REGISTRYINDEX) savedIndex = lua_gettop(L) + savedIndex + 1;
  if (lua_istable(L, savedIndex)) {
    lua_pushvalue(L, savedIndex);
    lua_replace(L, LUA_GLOBALSINDEX);
  }
  lua_settop(L, savedIndex - 1);
}

int iupluaSetIdle(lua_State* L) {
  if (lua_isnil(L, 1)) {
    IupSetFunction("iup-idle", nullptr);
    return 0;
  }
  lua_settop(L, 1);
  lua_setglobal(L, kIdleFunction);
  IupSetFunction("iup-idle", iupluaIdle);
  return 0;
}

int iupluaIdle(Ihandle*, std::span<const Ivalue>) {
  auto* L = reinterpret_cast<lua_State*>(IupGetGlobal("_IUP_LUA_DEFAULT_STATE"));
  if (!L || !lua_checkstack(L, 6)) return 0;
  const int top = lua_gettop(L);
  iupluaPushField(L, LUA_GLOBALSINDEX, kIdleFunction);
  iupluaCall(L, 0, 1, "idle");
  const int result = LenientInt32(L, -1);
  lua_settop(L, top);
  return result;
}
