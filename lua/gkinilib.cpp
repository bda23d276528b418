// The scripts' configuration library gkini: keys of "config.ini", or for
// reading of another configuration file, through the engine's interface.
#include "gk/inifile.h"
#include "lua/base/luanumbers.h"
#include "lua/base/luaregister.h"
#include "lua/scriptlibraries.h"

namespace {

constexpr const char* kConfigFile = "config.ini";
constexpr unsigned kValueBuffer = 1024;

// A string argument, or a number's text in the "C" form (into buffer), as
// the file is read back whatever locale a script has set; a fallback for an
// absent or nil argument.
const char* OptText(lua_State* L, int index, const char* fallback, char (&buffer)[32]) {
  return lua_isnoneornil(L, index) ? fallback : CheckStringOrNumberText(L, index, buffer);
}

// An absent or nil section is the empty one.
const char* Section(lua_State* L, char (&buffer)[32]) { return OptText(L, 1, "", buffer); }

int ReadInt(lua_State* L) {
  char texts[3][32];
  const char* section = Section(L, texts[0]);
  const char* key = CheckStringOrNumberText(L, 2, texts[1]);
  int32_t fallback = LenientInt32(L, 3);
  const char* file = OptText(L, 4, kConfigFile, texts[2]);
  lua_pushnumber(L, TheIniFuncs()->GetInt(section, key, fallback, file));
  return 1;
}

int ReadString(lua_State* L) {
  char texts[4][32];
  const char* section = Section(L, texts[0]);
  const char* key = CheckStringOrNumberText(L, 2, texts[1]);
  const char* fallback = OptText(L, 3, "", texts[2]);
  const char* file = OptText(L, 4, kConfigFile, texts[3]);
  char value[kValueBuffer] = {};
  // At most 1023 characters and the terminator.
  TheIniFuncs()->GetString(section, key, fallback, value, kValueBuffer, file);
  lua_pushstring(L, value);
  return 1;
}

// The writers always write "config.ini".
int WriteInt(lua_State* L) {
  char texts[2][32];
  const char* section = Section(L, texts[0]);
  const char* key = CheckStringOrNumberText(L, 2, texts[1]);
  TheIniFuncs()->WriteInt(section, key, LenientInt32(L, 3), kConfigFile);
  return 0;
}

int WriteString(lua_State* L) {
  char texts[3][32];
  const char* section = Section(L, texts[0]);
  const char* key = CheckStringOrNumberText(L, 2, texts[1]);
  const char* value = CheckStringOrNumberText(L, 3, texts[2]);
  TheIniFuncs()->WriteString(section, key, value, kConfigFile);
  return 0;
}

const luaL_Reg kFunctions[] = {
    {"ReadInt", ReadInt},         {"ReadString", ReadString}, {"WriteInt", WriteInt},
    {"WriteString", WriteString}, {nullptr, nullptr},
};

}  // namespace

void RegisterGkIniLibrary(lua_State* L) { LuaRegisterLibrary(L, "gkini", kFunctions); }
