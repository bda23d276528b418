#include "client/session/sessionscript.h"

#include <cstdio>

#include "client/session/builtincommands.h"
#include "client/session/tempobjects.h"
#include "gk/gamelog.h"
#include "iuplua5/iupluaopen.h"
#include "lua/base/luanumbers.h"
#include "lua/base/luaregister.h"
#include "lua/scriptlibraries.h"
#include "objects/addonmanager.h"
#include "objects/parametermap.h"
#include "platform/cnumbers.h"

namespace {

// A string as it is, a number as "%.14g" in the "C" locale, as the
// definitions' readers read it; false for anything else. The number is
// formatted from a copy, so a key being walked is not converted.
bool EntryText(lua_State* L, int index, char* buffer, size_t size, const char*& text) {
  switch (lua_type(L, index)) {
    case LUA_TSTRING:
      text = lua_tostring(L, index);
      return true;
    case LUA_TNUMBER:
      plat::CFormat(buffer, size, "%.14g", lua_tonumber(L, index));
      text = buffer;
      return true;
    default:
      return false;
  }
}

}  // namespace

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
  CloseIupLibraries(L);
  OpenIupLibraries(L);
  return 0;
}

int LuaAddAddonDef(lua_State* L) {
  if (lua_gettop(L) < 2) return 0;
  const char* name = lua_tostring(L, 1);
  ParameterMap params;
  if (lua_istable(L, 2)) {
    lua_pushnil(L);
    while (lua_next(L, 2) != 0) {
      char keyBuffer[32], valueBuffer[32];
      const char* key = nullptr;
      const char* value = nullptr;
      if (EntryText(L, -2, keyBuffer, sizeof keyBuffer, key) &&
          EntryText(L, -1, valueBuffer, sizeof valueBuffer, value)) {
        params.Set(key, value);
      }
      lua_pop(L, 1);
    }
  }
  const int id = name && g_addon_manager ? g_addon_manager->AddDef(name, params) : 0;
  if (id == 0) {
    lua_pushnil(L);
  } else {
    lua_pushnumber(L, id);
  }
  return 1;
}

int LuaGetAddonParameter(lua_State* L) {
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
