/*
 * Finds the Lua state and object behind an element, calls script functions and turns their answers
 * into integers. A call starts with iupluaElementState and iupluaPushObject, runs through
 * iupluaCall and ends with iupluaGetResult, which pops the value the call left. Field reads,
 * including the lookup of the error handler, go through ReadField under lua_pcall, so a raising
 * metamethod yields nil.
 */
#include "iup/iupluacall.h"

#include "gk/gamelog.h"
#include "iup/iattrib.h"
#include "iup/istr.h"
#include "iup/iup.h"
#include "lua/base/luanumbers.h"

namespace {

// t[key] with metamethods; run under lua_pcall.
int ReadField(lua_State* L) {
  lua_gettable(L, 1);
  return 1;
}

}  // namespace

bool iupluaIsBindingAttribute(const char* name) {
  return name && (iupStrEqualNoCase(name, "lua5_state_context") == 0 || iupStrEqualNoCase(name, "iuplua_object_table") == 0);
}

bool iupluaIsReservedAttribute(const char* name) {
  return iupluaIsBindingAttribute(name) || iupIsToolkitPointerAttribute(name);
}

bool iupluaIsBindingGlobal(const char* name) {
  return name && iupStrEqualNoCase(name, "_IUP_LUA_DEFAULT_STATE") == 0;
}

void iupluaRefuseBindingName(const char* function, const char* name) {
  LogPrintf(g_game_log, "%s: \"%s\" is the %s own and is not set by scripts\n", function, name,
            iupIsToolkitPointerAttribute(name) ? "toolkit's" : "binding's");
}

lua_State* iupluaElementState(Ihandle* element) {
  if (!element) return nullptr;
  auto* state = reinterpret_cast<lua_State*>(IupGetAttribute(element, "lua5_state_context"));
  if (!state) return nullptr;
  auto* binding = reinterpret_cast<lua_State*>(IupGetGlobal("_IUP_LUA_DEFAULT_STATE"));
  return state == binding ? state : nullptr;
}

void iupluaPushObject(lua_State* L, Ihandle* element) {
  // The attribute holds the registry slot plus one, so a missing value, read as 0, gives -1 and
  // pushes nil; 5 means slot 4.
  const int reference = element ? IupGetInt(element, "iuplua_object_table") - 1 : -1;
  if (reference > 0)
    lua_rawgeti(L, LUA_REGISTRYINDEX, reference);
  else
    lua_pushnil(L);
}

void iupluaPushField(lua_State* L, int index, const char* key) {
  // The pushes below would shift a relative index, so it becomes absolute first (-1 with five
  // values becomes 5); pseudo-indices stay as they are.
  if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(L) + index + 1;
  lua_pushcfunction(L, ReadField);
  lua_pushvalue(L, index);
  lua_pushstring(L, key);
  if (lua_pcall(L, 2, 1, 0) != 0) {
    lua_pop(L, 1);
    lua_pushnil(L);
  }
}

bool iupluaPushIup(lua_State* L) {
  iupluaPushField(L, LUA_GLOBALSINDEX, "iup");
  if (lua_istable(L, -1)) return true;
  lua_pop(L, 1);
  return false;
}

int iupluaCall(lua_State* L, int nargs, int nresults, const char* what) {
  const int base = lua_gettop(L) - nargs;
  // Four slots cover the deepest point: the iup table plus the function, table and key
  // iupluaPushField stacks on it.
  if (!lua_checkstack(L, 4)) {
    // No room for the handler: the call fails as one whose handler answered
    // nothing.
    lua_settop(L, base - 1);
    lua_pushnil(L);
    LogPrintf(g_game_log, "iup: error in error handling (%s)\n", what ? what : "callback");
    return LUA_ERRERR;
  }
  if (iupluaPushIup(L)) {
    iupluaPushField(L, -1, "_ERRORMESSAGE");
    lua_remove(L, -2);
  } else {
    lua_pushnil(L);
  }
  // The handler takes the function's slot and moves function and arguments up by one, so base now
  // names the handler.
  lua_insert(L, base);
  const int status = lua_pcall(L, nargs, nresults, base);
  lua_remove(L, base);
  if (status == LUA_ERRERR) LogPrintf(g_game_log, "iup: error in error handling (%s)\n", what ? what : "callback");
  return status;
}

int iupluaResultAt(lua_State* L, int index) {
  if (lua_isnil(L, index)) return -2;
  return LenientInt32(L, index);
}

int iupluaGetResult(lua_State* L) {
  const int result = iupluaResultAt(L, -1);
  lua_pop(L, 1);
  return result;
}
