// The benchmark's script functions of the table Game, called under a
// protected call with the arguments a script could pass (nil, booleans,
// numbers with NaN and the infinities among them, numeric and other
// strings), between frames sampled on a frozen clock stepped by a byte's
// worth of milliseconds; a call may also end the scene. No "media.qva"
// exists, so every I/O test fails. Each input starts a new run.
#include "client/screens/benchmarkscript.h"

#include <string>

#include "client/frame/benchmark.h"
#include "client/scripthooks.h"
#include "fuzz/support/fuzzsupport.h"
#include "fuzz/support/luaarguments.h"
#include "gk/namedlog.h"
#include "platform/clock.h"

namespace {

constexpr int kMaxCalls = 16;
constexpr int kMaxArguments = 3;

lua_State* g_L = nullptr;

const char* const kFunctions[] = {"ResetBenchmark",       "IOReadTest",
                                  "SetSceneScoreWeight",  "GetCurrentKessaranMarkStats",
                                  "GetKessaranMarkScore", "GetKessaranMarkDirs"};
constexpr size_t kFunctionCount = sizeof kFunctions / sizeof kFunctions[0];

void PushArgument(lua_State* L, kesfuzz::Input& in) {
  const unsigned kind = in.U8() % 5;
  if (kesfuzz::PushPlainArgument(L, in, kind)) return;
  const std::string_view s = in.Take(in.U8() % 16);
  lua_pushlstring(L, s.data(), s.size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  RegisterScriptHooks();
  plat::FreezeClock(1000);
  g_L = luaL_newstate();
  luaL_openlibs(g_L);
  lua_newtable(g_L);
  lua_setglobal(g_L, "Game");
  RegisterBenchmarkScriptFunctions(g_L);
  return 0;
}

// Input: calls, each the function (one byte: its place in a fixed list, the
// places past it ending the scene), the clock step (one byte, ms), the
// argument count (one byte), then the arguments, each a kind byte and its
// value (kind 4: a string of up to 15 bytes).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::Input in(data, size);
  lua_State* L = g_L;
  ResetBenchmarkStats();
  g_warmup_frames = 0;
  for (int n = 0; n < kMaxCalls && !in.Empty(); ++n) {
    const size_t f = in.U8() % (kFunctionCount + 1);
    plat::StepClock(in.U8());
    SampleBenchmarkFrame();
    const int count = in.U8() % (kMaxArguments + 1);
    if (f == kFunctionCount) {
      EndBenchmarkScene("fuzz");
      continue;
    }
    lua_getglobal(L, "Game");
    lua_getfield(L, -1, kFunctions[f]);
    lua_remove(L, -2);
    for (int i = 0; i < count; ++i) PushArgument(L, in);
    lua_pcall(L, count, LUA_MULTRET, 0);
    lua_settop(L, 0);
  }
  SetBenchmarkLogDirectory("./KessaranMark");
  ClearBenchmarkLogs();
  g_scene_score_weight = 1.0;
  lua_gc(L, LUA_GCCOLLECT, 0);
  return 0;
}
