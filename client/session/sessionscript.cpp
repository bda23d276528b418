/*
 * Binds Lua calls to the session's globals, the IUP libraries and the add-on manager. Each
 * function takes its arguments from the Lua stack and returns the number of results it pushed.
 * RegisterSessionScriptFunctions has to run on a state before its scripts can reach the functions
 * through the Game, OManager and OE tables.
 */
#include "client/session/sessionscript.h"

#include "client/session/builtincommands.h"
#include "client/session/tempobjects.h"
#include "gk/gamelog.h"
#include "iuplua5/iupluaopen.h"
#include "lua/base/luanumbers.h"
#include "lua/base/luaregister.h"
#include "lua/parametertable.h"
#include "lua/scriptlibraries.h"
#include "objects/addonmanager.h"
#include "objects/parametermap.h"

int LuaSetVerboseLevel(lua_State* L) {
  g_log_verbosity = LenientInt32(L, 1);
  return 0;
}

int LuaSetJumpDest(lua_State* L) {
  g_jump_destination_id = LenientInt32(L, 1);
  return 0;
}

int LuaSetCurrentSector(lua_State* L) {
  g_current_sector_id = LenientInt32(L, 1);
  return 0;
}

int LuaResetIup(lua_State* L) {
  // Closing comes first, so that the libraries are opened anew and not on top of ones still open.
  CloseIupLibraries(L);
  OpenIupLibraries(L);
  return 0;
}

int LuaAddAddonDef(lua_State* L) {
  if (lua_gettop(L) < 2) return 0;
  const char* name = lua_tostring(L, 1);
  ParameterMap params;
  ReadParameterTable(L, 2, params);
  // A null name, a missing manager and a refused definition all end as id 0, which the script sees
  // as nil.
  const int id = name && g_addon_manager ? g_addon_manager->AddDef(name, params) : 0;
  if (id == 0) {
    lua_pushnil(L);
  } else {
    lua_pushnumber(L, id);
  }
  return 1;
}

int LuaGetAddonParameter(lua_State* L) {
  // The type is checked first because lua_tostring would turn a number into text: the key 5 gives
  // nil here, not the value of "5".
  const char* name = lua_type(L, 1) == LUA_TSTRING ? lua_tostring(L, 1) : nullptr;
  const char* key = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : nullptr;
  const char* value = name && key && g_addon_manager ? g_addon_manager->GetParameter(name, key) : nullptr;
  if (value) {
    lua_pushstring(L, value);
  } else {
    lua_pushnil(L);
  }
  return 1;
}

void RegisterSessionScriptFunctions(lua_State* L) {
  RegisterInTable(L, "Game", "SetVerboseLevel", LuaSetVerboseLevel);
  RegisterInTable(L, "Game", "SetJumpDest", LuaSetJumpDest);
  RegisterInTable(L, "Game", "SetCurrentSector", LuaSetCurrentSector);
  RegisterInTable(L, "OManager", "AddAddonDef", LuaAddAddonDef);
  RegisterInTable(L, "OManager", "GetAddonParameter", LuaGetAddonParameter);
  RegisterInTable(L, "OE", "CreateTempEntity", LuaCreateTempEntity);
  RegisterInTable(L, "OE", "CreateTempObject", LuaCreateTempObject);
  RegisterInTable(L, "OE", "DeleteTempObject", LuaDeleteTempObject);
}
