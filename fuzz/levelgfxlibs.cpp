// gkinterface's level-graphics, scene, frame, command, clock and effects
// functions called under a protected call with the arguments a script could
// pass: nil, booleans, numbers (NaN, the infinities, 1e300, -1, 2^40 and any
// bit pattern), short and 1 MB strings, names the functions look up, tables
// of mixed keys and values, tables whose metamethods fail, and vectors. The
// render core has no driver, so nothing is drawn. After each input the
// background, the scripts' lights and the effects entries are dropped and
// the clock runs in real time again.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "client/base/commands.h"
#include "client/frame/levelgfx.h"
#include "client/screens/levelgfxlib.h"
#include "client/scripthooks.h"
#include "client/session/scriptfunctions.h"
#include "fuzz/support/fuzzsupport.h"
#include "fuzz/support/luaarguments.h"
#include "gk/fx/fxinfo.h"
#include "gk/gameclock.h"
#include "gk/supervisor/supervisor.h"
#include "lua/scriptlibraries.h"

namespace {

constexpr int kMaxCalls = 16;
constexpr int kMaxArguments = 5;

// In a fixed order: the seeds name functions by their place here.
const kesfuzz::LibraryRow kRows[] = {
    {"gkinterface", "SetCamera"},
    {"gkinterface", "AddDirectionalLight"},
    {"gkinterface", "Draw3DScene"},
    {"gkinterface", "Set3DViewport"},
    {"gkinterface", "UnloadTextures"},
    {"gkinterface", "InitializeLevelGfx"},
    {"gkinterface", "UninitializeLevelGfx"},
    {"gkinterface", "StartStormFX"},
    {"gkinterface", "StopStormFX"},
    {"gkinterface", "SetFogInfo"},
    {"gkinterface", "EvictTextures"},
    {"gkinterface", "SetTimestep"},
    {"gkinterface", "SetFOV"},
    {"gkinterface", "GKPoll"},
    {"gkinterface", "GKUpdateFrame"},
    {"gkinterface", "GKRenderFrame"},
    {"gkinterface", "GKBeginFrame"},
    {"gkinterface", "GKEndFrame"},
    {"gkinterface", "GKClearFrame"},
    {"gkinterface", "GKFlipFrame"},
    {"gkinterface", "GKProcessCommand"},
    {"gkinterface", "GKLoadCommands"},
    {"gkinterface", "GKSaveCfg"},
    {"gkinterface", "AddFXEffect"},
    {"gkinterface", "GetFXStringList"},
    {"gkinterface", "GetFXEffect"},
};
const double kNumbers[] = {NAN, INFINITY, -INFINITY, 1e300, -1e300, -5, -1, 0, 1, 2, 256, 257, 1099511627776.0};
const char* const kNames[] = {"IntroLoaderTextures", "n", "k", "speed", "rows", "echo x", "alias a a; a", "", "nan"};

lua_State* g_L = nullptr;
int g_trap = LUA_NOREF;
int g_big = LUA_NOREF;

void ResetEffects() {
  g_fxinfo->Clear();
  FXInfoList* list = g_fxinfo->AddList("IntroLoaderTextures");
  list->AppendRow({"first.dds"});
  g_fxinfo->AddList("rows")->AppendRow({"a", "b"});
}

void PushArgument(lua_State* L, kesfuzz::Input& in);

// A table of up to four entries, each a key kind (0 the next array index,
// 1 a name, 2 a number, 3 a fraction) and a value of any plain kind, a name
// or a nested empty table.
void PushTable(lua_State* L, kesfuzz::Input& in) {
  lua_newtable(L);
  const int entries = in.U8() % 5;
  for (int i = 0; i < entries; ++i) {
    const unsigned key = in.U8() % 4;
    if (key == 1) {
      lua_pushstring(L, kNames[in.U8() % (sizeof kNames / sizeof kNames[0])]);
    } else if (key == 2) {
      lua_pushnumber(L, static_cast<int8_t>(in.U8()));
    } else if (key == 3) {
      lua_pushnumber(L, 0.5 + in.U8());
    } else {
      lua_pushnumber(L, static_cast<double>(lua_objlen(L, -1)) + 1);
    }
    const unsigned value = in.U8() % 6;
    if (!kesfuzz::PushPlainArgument(L, in, value)) {
      if (value == 4) {
        lua_pushstring(L, kNames[in.U8() % (sizeof kNames / sizeof kNames[0])]);
      } else {
        lua_newtable(L);
      }
    }
    lua_rawset(L, -3);
  }
}

void PushArgument(lua_State* L, kesfuzz::Input& in) {
  const unsigned kind = in.U8() % 11;
  if (kesfuzz::PushPlainArgument(L, in, kind) || kesfuzz::PushListedArgument(L, in, kind, kNames, g_big, g_trap))
    return;
  switch (kind) {
    case 7:
      PushTable(L, in);
      break;
    case 9: {
      const float x = static_cast<float>(kNumbers[in.U8() % (sizeof kNumbers / sizeof kNumbers[0])]);
      *PushNewGVector(L) = {x, static_cast<int8_t>(in.U8()) * 1.0f, 1.0f};
      break;
    }
    default:
      kesfuzz::PushListedNumber(L, in, kNumbers);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  RegisterScriptHooks();
  new Supervisor;  // published as g_supervisor; no driver, so nothing is drawn
  g_game_clock = new GameClock;
  g_fxinfo = new FXInfo;
  ResetEffects();
  g_L = luaL_newstate();
  luaL_openlibs(g_L);
  RegisterGVectorClass(g_L);
  RegisterCommandScriptFunctions(g_L);
  RegisterLevelGfxScriptFunctions(g_L);
  RegisterFrameScriptFunctions(g_L);
  kesfuzz::CheckLibraryRows(g_L, kRows, "levelgfxlibs");
  g_trap = kesfuzz::MakeTrap(g_L);
  g_big = kesfuzz::MakeBigString(g_L);
  return 0;
}

// Input: calls, each the function (one byte, its place in the fixed list),
// the argument count (one byte), then the arguments, each a kind byte and
// its value.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::Input in(data, size);
  lua_State* L = g_L;
  kesfuzz::CallLibraryRows(L, in, kRows, kMaxCalls, kMaxArguments, PushArgument);
  UnloadLevelGfx();
  ReleaseScriptLights();
  ResetEffects();
  g_fixed_timestep = 0;
  CommandDepth = 0;
  lua_gc(L, LUA_GCCOLLECT, 0);
  return 0;
}
