// The scripts' table VoiceChat called with any arguments under a protected
// call: a call either raises a Lua argument error or answers as without a
// voice library (nothing, false, 1, 1796, "LIBRARY NOT LOADED" or an empty
// table), and never keeps what it was given.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/support/fuzzsupport.h"
#include "fuzz/support/luaarguments.h"
#include "lua/luastate.h"

namespace {

constexpr int kMaxCalls = 16;
constexpr int kMaxArguments = 7;

lua_State* g_L = nullptr;
int g_trap = LUA_NOREF;
int g_big = LUA_NOREF;
// The table's functions as registry references, upvalues and all.
std::vector<int> g_functions;

const char* const kNames[] = {"host", "Windows Audio", "agc", "volume_modifier", "", "3000"};

[[noreturn]] void Fail(const char* what) { kesfuzz::Fault("voicechat: %s", what); }

// Whether the value is one a function gives without a library.
bool NotLoadedAnswer(lua_State* L, int index) {
  switch (lua_type(L, index)) {
    case LUA_TBOOLEAN:
      return !lua_toboolean(L, index);
    case LUA_TNUMBER: {
      const lua_Number n = lua_tonumber(L, index);
      return n == 1 || n == 1796;
    }
    case LUA_TSTRING:
      return std::strcmp(lua_tostring(L, index), "LIBRARY NOT LOADED") == 0;
    case LUA_TTABLE:
      lua_pushnil(L);
      if (lua_next(L, index) == 0) return true;
      lua_pop(L, 2);
      return false;
    default:
      return false;
  }
}

void PushArgument(lua_State* L, kesfuzz::Input& in) {
  const unsigned kind = in.U8() % 9;
  if (kesfuzz::PushPlainArgument(L, in, kind)) return;
  if (kesfuzz::PushListedArgument(L, in, kind, kNames, g_big, g_trap)) return;
  lua_newtable(L);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  g_L = InitLua();
  lua_getglobal(g_L, "VoiceChat");
  if (!lua_istable(g_L, -1)) Fail("no table VoiceChat");
  lua_pushnil(g_L);
  while (lua_next(g_L, -2)) {
    if (lua_iscfunction(g_L, -1)) {
      g_functions.push_back(luaL_ref(g_L, LUA_REGISTRYINDEX));
    } else {
      lua_pop(g_L, 1);
    }
  }
  lua_pop(g_L, 1);
  if (g_functions.size() != 37) Fail("VoiceChat does not have 37 functions");
  g_trap = kesfuzz::MakeTrap(g_L);
  lua_pushstring(g_L, std::string(1 << 16, 'v').c_str());
  g_big = luaL_ref(g_L, LUA_REGISTRYINDEX);
  return 0;
}

// Input: calls, each the function (one byte, an index into the table's
// functions in the order the table gives them), the argument count (one
// byte), then the arguments, each a kind byte and its value.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::Input in(data, size);
  lua_State* L = g_L;
  for (int n = 0; n < kMaxCalls && !in.Empty(); ++n) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, g_functions[in.U8() % g_functions.size()]);
    const int count = in.U8() % (kMaxArguments + 1);
    for (int i = 0; i < count; ++i) PushArgument(L, in);
    if (lua_pcall(L, count, LUA_MULTRET, 0) != 0) {
      if (!lua_isstring(L, -1)) Fail("an error without a message");
    } else {
      for (int i = 1; i <= lua_gettop(L); ++i)
        if (!NotLoadedAnswer(L, i)) Fail("an answer a missing library does not give");
    }
    lua_settop(L, 0);
  }
  lua_gc(L, LUA_GCCOLLECT, 0);
  return 0;
}
