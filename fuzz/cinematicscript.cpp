// The cinematics' and frame targets' script functions of the table Game,
// called under a protected call with the arguments a script could pass:
// nil, booleans, numbers (extreme ones too), numeric and other strings,
// tables whose metamethods fail, vectors and quaternions. Each call is
// followed by one camera frame at a clock that moves by a byte's worth of
// milliseconds. After each input no cinematic runs and the settings are back
// at their start.
#include <string>

#include "client/camera/camera.h"
#include "client/camera/cinematics.h"
#include "client/frame/frametargets.h"
#include "client/frame/renderframe.h"
#include "client/gamethread.h"
#include "client/scripthooks.h"
#include "fuzz/support/fuzzsupport.h"
#include "fuzz/support/luaarguments.h"
#include "gk/gameclock.h"
#include "lua/eventbuffer.h"
#include "lua/scriptlibraries.h"

namespace {

constexpr int kMaxCalls = 16;
constexpr int kMaxArguments = 4;

lua_State* g_L = nullptr;
int g_trap = LUA_NOREF;
GameClock* g_clock = nullptr;

const char* const kFunctions[] = {"StartCinematic",   "StopCinematic",
                                  "IsCinematicRunning", "SetDoFirstPersonCinematics",
                                  "GetDoFirstPersonCinematics", "SetBufferSize",
                                  "SetTileGridSize",  "GetTileGridSize"};
constexpr size_t kFunctionCount = sizeof kFunctions / sizeof kFunctions[0];

void PushArgument(lua_State* L, kesfuzz::Input& in) {
  const unsigned kind = in.U8() % 12;
  if (kesfuzz::PushPlainArgument(L, in, kind) || kesfuzz::PushClassArgument(L, in, kind, g_trap)) return;
  const std::string_view s = in.Take(in.U8() % 16);
  lua_pushlstring(L, s.data(), s.size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  RegisterScriptHooks();
  g_clock = new GameClock;
  g_game_clock = g_clock;
  g_L = luaL_newstate();
  luaL_openlibs(g_L);
  RegisterGVectorClass(g_L);
  RegisterQuaternionClass(g_L);
  RegisterEventBufferClass(g_L);
  RegisterCinematicScriptFunctions(g_L);
  RegisterFrameTargetScriptFunctions(g_L);
  g_trap = kesfuzz::MakeTrap(g_L);
  return 0;
}

// Input: calls, each the function (one byte, its place in a fixed list),
// the clock step (one byte, ms), the argument count (one byte), then the
// arguments, each a kind byte and its value (kinds 4 and 11: a string of up
// to 15 bytes).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::Input in(data, size);
  lua_State* L = g_L;
  g_clock->time = 0;
  for (int n = 0; n < kMaxCalls && !in.Empty(); ++n) {
    lua_getglobal(L, "Game");
    lua_getfield(L, -1, kFunctions[in.U8() % kFunctionCount]);
    lua_remove(L, -2);
    g_clock->time += in.U8() * 16;
    const int count = in.U8() % (kMaxArguments + 1);
    for (int i = 0; i < count; ++i) PushArgument(L, in);
    lua_pcall(L, count, LUA_MULTRET, 0);
    lua_settop(L, 0);
    UpdateCamera(0.016f);
  }
  StopCinematic();
  g_first_person_cinematics = 0;
  g_frame_resolution = 0;
  g_tiled_benchmark_grid_size = 4;
  g_screen_fade = ScreenFade{};
  g_camera_mode = kCameraFreeFly;
  TheViewCamera = ViewCamera{};
  lua_gc(L, LUA_GCCOLLECT, 0);
  return 0;
}
