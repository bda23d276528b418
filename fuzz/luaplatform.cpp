// The platform-service libraries the scripts call (gkrender,
// SharedPreferences, Analytics, OVR, TextToSpeech, SpeechToText), the
// system answers and the account options, called under a protected call
// with the arguments a script could pass: any count of nil, booleans,
// numbers (extreme ones too), strings with any bytes, tables whose
// metamethods fail, and functions.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/support/fuzzsupport.h"
#include "fuzz/support/luaarguments.h"
#include "lua/accountoptions.h"
#include "lua/platformanswers.h"
#include "lua/scriptlibraries.h"

namespace {

constexpr int kMaxCalls = 16;
constexpr int kMaxArguments = 8;

lua_State* g_L = nullptr;
std::vector<lua_CFunction> g_functions;

// A table whose every metamethod raises an error, kept in the registry.
int g_trap = LUA_NOREF;

void CollectLibrary(lua_State* L, const char* name) {
  lua_getglobal(L, name);
  if (!lua_istable(L, -1)) {
    kesfuzz::Fault("luaplatform: no library %s", name);
  }
  lua_pushnil(L);
  while (lua_next(L, -2)) {
    if (lua_iscfunction(L, -1)) g_functions.push_back(lua_tocfunction(L, -1));
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
}

int NoOp(lua_State*) { return 0; }

void PushArgument(lua_State* L, kesfuzz::Input& in) {
  const unsigned kind = in.U8() % 10;
  if (kesfuzz::PushPlainArgument(L, in, kind)) return;
  switch (kind) {
    case 4:
    case 5: {
      const std::string_view s = in.Take(in.U8());
      lua_pushlstring(L, s.data(), s.size());
      break;
    }
    case 6: {
      // A long string of one byte repeated: just past 64 KiB, or shorter.
      const uint8_t length = in.U8();
      const std::string s(length == 255 ? 70000 : size_t{length} * 64, static_cast<char>(in.U8()));
      lua_pushlstring(L, s.data(), s.size());
      break;
    }
    case 7:
      lua_newtable(L);
      break;
    case 8:
      lua_rawgeti(L, LUA_REGISTRYINDEX, g_trap);
      break;
    default:
      lua_pushcfunction(L, NoOp);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  g_L = luaL_newstate();
  luaL_openlibs(g_L);
  RegisterGkRenderLibrary(g_L);
  RegisterSharedPreferencesLibrary(g_L);
  RegisterAnalyticsLibrary(g_L);
  RegisterOVRLibrary(g_L);
  RegisterTextToSpeechLibrary(g_L);
  RegisterSpeechToTextLibrary(g_L);
  for (const char* name : {"gkrender", "SharedPreferences", "Analytics", "OVR", "TextToSpeech", "SpeechToText"})
    CollectLibrary(g_L, name);
  for (lua_CFunction f : {LuaGetOSBuildInfo, LuaGetOSBuildVERSIONInfo, LuaGSType, LuaGSGiveAchievement,
                          LuaGetScreenSize, LuaGetSignupOption, LuaGetUsernameOption, LuaGetPasswordOption,
                          LuaSetPasswordOption, LuaSetUsernameOption, LuaSaveUsernameAndPassword})
    g_functions.push_back(f);
  g_trap = kesfuzz::MakeTrap(g_L);
  return 0;
}

// Input: calls, each the function (one byte, an index into the functions in
// a fixed order), the argument count (one byte), then the arguments, each a
// kind byte and its value.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::Input in(data, size);
  lua_State* L = g_L;
  for (int n = 0; n < kMaxCalls && !in.Empty(); ++n) {
    lua_pushcfunction(L, g_functions[in.U8() % g_functions.size()]);
    const int count = in.U8() % (kMaxArguments + 1);
    for (int i = 0; i < count; ++i) PushArgument(L, in);
    lua_pcall(L, count, LUA_MULTRET, 0);
    lua_settop(L, 0);
  }
  // The options a script set live until it sets them again.
  lua_gc(L, LUA_GCCOLLECT, 0);
  return 0;
}
