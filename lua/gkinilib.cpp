// The scripts' configuration library gkini: keys of "config.ini", or for
// reading of another configuration file, through the engine's interface.
#include "gk/inifile.h"
#include "lua/base/luanumbers.h"
#include "lua/base/luaregister.h"
#include "lua/scriptlibraries.h"

namespace {

constexpr const char* kConfigFile = "config.ini";
constexpr unsigned kValueBuffer = 1024;

// An absent or nil section is the empty one.
const char* Section(lua_State* L) { return luaL_optstring(L, 1, ""); }

int ReadInt(lua_State* L) {
  const char* section = Section(L);
  const char* key = luaL_checkstring(L, 2);
  int32_t fallback = LenientInt32(L, 3);
  const char* file = luaL_optstring(L, 4, kConfigFile);
  lua_pushnumber(L, TheIniFuncs()->GetInt(section, key, fallback, file));
  return 1;
}

int ReadString(lua_State* L) {
  const char* section = Section(L);
  const char* key = luaL_checkstring(L, 2);
  const char* fallback = luaL_optstring(L, 3, "");
  const char* file = luaL_optstring(L, 4, kConfigFile);
  char value[kValueBuffer] = {};
  // At most 1023 characters and the terminator.
  TheIniFuncs()->GetString(section, key, fallback, value, kValueBuffer, file);
  lua_pushstring(L, value);
  return 1;
}

// The writers always write "config.ini".
int WriteInt(lua_State* L) {
  const char* section = Section(L);
  const char* key = luaL_checkstring(L, 2);
  TheIniFuncs()->WriteInt(section, key, LenientInt32(L, 3), kConfigFile);
  return 0;
}

int WriteString(lua_State* L) {
  const char* section = Section(L);
  const char* key = luaL_checkstring(L, 2);
  const char* value = luaL_checkstring(L, 3);
  TheIniFuncs()->WriteString(section, key, value, kConfigFile);
  return 0;
}

const luaL_Reg kFunctions[] = {
    {"ReadInt", ReadInt},         {"ReadString", ReadString}, {"WriteInt", WriteInt},
    {"WriteString", WriteString}, {nullptr, nullptr},
};

}  // namespace

void RegisterGkIniLibrary(lua_State* L) { LuaRegisterLibrary(L, "gkini", kFunctions); }
