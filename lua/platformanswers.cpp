/*
 * Answers scripts' questions about the system from values the program already holds, without
 * keeping state of its own. LuaGetOSBuildInfo picks its source by key through KeyIs, and
 * LuaGetOSBuildVERSIONInfo formats a whole line into a local buffer, which Lua copies when it is
 * pushed.
 */
#include "lua/platformanswers.h"

#include <cstring>
#include <string>

#include "gk/sysreport.h"
#include "platform/sysinfo.h"

namespace {

bool KeyIs(const char* key, size_t length, const char* name) {
  // The lengths are compared first, so memcmp stays inside both texts and a key with an embedded
  // zero byte cannot pass for a shorter name.
  return length == std::strlen(name) && std::memcmp(key, name, length) == 0;
}

}  // namespace

// "MODEL": the system's name up to its first '|' and its version;
// "HARDWARE": the processor's brand text; "MANUFACTURER": the processor's
// vendor text; any other key answers itself.
int LuaGetOSBuildInfo(lua_State* L) {
  size_t length = 0;
  const char* key = luaL_checklstring(L, 1, &length);
  if (KeyIs(key, length, "MODEL")) {
    // Without a '|' strcspn gives the full length, so the whole name is used: "A|B" with version
    // "6" answers "A 6", and "A" does too.
    const size_t nameLength = std::strcspn(g_os_name_text, "|");
    std::string model(g_os_name_text, nameLength);
    model += ' ';
    model += g_os_version_text;
    lua_pushlstring(L, model.data(), model.size());
  } else if (KeyIs(key, length, "HARDWARE")) {
    char brand[64];
    GetProcessorBrandString(brand);
    lua_pushstring(L, brand);
  } else if (KeyIs(key, length, "MANUFACTURER")) {
    const std::string vendor = plat::ProcessorVendor();
    lua_pushlstring(L, vendor.data(), vendor.size());
  } else {
    lua_pushlstring(L, key, length);
  }
  return 1;
}

int LuaGetOSBuildVERSIONInfo(lua_State* L) {
  char line[512];
  FormatOSVersionLine(line, sizeof line);
  lua_pushstring(L, line);
  return 1;
}

int LuaGSType(lua_State* L) {
  lua_pushliteral(L, "none");
  return 1;
}

int LuaGSGiveAchievement(lua_State* L) {
  luaL_checkstring(L, 1);
  return 0;
}

int LuaGetScreenSize(lua_State* L) {
  lua_pushnumber(L, 5);
  return 1;
}
