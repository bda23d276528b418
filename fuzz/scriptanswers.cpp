// What the engine reads from the scripts and the script functions of the
// table Game for the frame rate, the web browser and picking: the answers of
// the non-fatal agreed functions (group, team and friendly-status queries),
// the ShipSkins and ShipPalette tables, and the Game functions' arguments,
// each any count of nil, booleans, numbers (extreme ones too), strings with
// any bytes, tables (one whose metamethods fail), vectors and quaternions.
// Frames of fuzzed length feed the frame-rate statistics in between.
#include <cstdint>
#include <string>

#include "client/frame/framerate.h"
#include "client/screens/shellfunctions.h"
#include "client/scripthooks.h"
#include "fuzz/support/fuzzsupport.h"
#include "fuzz/support/luaarguments.h"
#include "gk/runcontrol.h"
#include "gk/supervisor/perfgraph.h"
#include "gk/supervisor/supervisor.h"
#include "gk/widgets/ctextdraw.h"
#include "lua/base/luanumbers.h"
#include "lua/base/luapcall.h"
#include "lua/clientqueries.h"
#include "lua/scriptlibraries.h"
#include "objectengine/oe.h"
#include "platform/shellopen.h"

namespace {

constexpr int kMaxCalls = 16;
constexpr int kMaxArguments = 6;

lua_State* g_L = nullptr;
int g_trap = LUA_NOREF;

bool NoOpen(const std::string&) { return true; }

// A frame of the length the argument gives (seconds).
int Frame(lua_State* L) {
  UpdateFPSStats(LooseFloat(L, 1));
  return 0;
}

// The arguments (from index 1) become the global table `answers`, which the
// scripts' functions return and which stands for ShipSkins and ShipPalette.
void SetAnswers(lua_State* L) {
  const int count = lua_gettop(L);
  lua_createtable(L, count, 0);
  for (int i = 1; i <= count; ++i) {
    lua_pushvalue(L, i);
    lua_rawseti(L, -2, i);
  }
  lua_setglobal(L, "answers");
  lua_settop(L, 0);
}

// The engine's questions, answered by the functions the set-up defines.
int AskScripts(lua_State* L, uint8_t which) {
  switch (which % 7) {
    case 0:
      return CallIsInMyGroup(0xFFFF);
    case 1:
      return CallIsCharInMyGroup(-1);
    case 2:
      return CallIsTeammate(1, 2);
    case 3:
      return CallIsCharTeammate(7, 3);
    case 4:
      return CallGetFriendlyStatus(5);
    case 5:
      lua_getglobal(L, "answers");
      lua_setglobal(L, "ShipSkins");
      ForgetShipTables();
      return GetShipSkinName(which) != nullptr;
    default:
      lua_getglobal(L, "answers");
      lua_setglobal(L, "ShipPalette");
      ForgetShipTables();
      return GetShipPaletteColor(which) != nullptr;
  }
}

const lua_CFunction kFunctions[] = {
    LuaSetMaxFramerate,
    LuaGetMaxFramerate,
    LuaOpenWebBrowser,
    LuaShowFPS,
    LuaHideFPS,
    LuaToggleFPS,
    LuaShowFPSgraph,
    LuaHideFPSgraph,
    LuaToggleFPSgraph,
    Frame,
    LuaGetObjectAtScreenPos,
};
constexpr size_t kFunctionCount = sizeof kFunctions / sizeof kFunctions[0];

void PushArgument(lua_State* L, kesfuzz::Input& in) {
  const unsigned kind = in.U8() % 10;
  if (kesfuzz::PushPlainArgument(L, in, kind) || kesfuzz::PushClassArgument(L, in, kind, g_trap)) return;
  if (kind == 4) {
    const std::string_view s = in.Take(in.U8());
    lua_pushlstring(L, s.data(), s.size());
  } else {
    lua_pushstring(L, in.U8() & 1 ? "https://example.org/" : "file:///etc/passwd");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  RegisterScriptHooks();
  plat::SetShellOpener(NoOpen);
  auto* engine = new ObjectEngine;
  engine->m_LocalOwner = 1;
  g_object_engine = engine;
  new Supervisor;  // published as g_supervisor
  auto* text = new CTextDraw("");
  text->Show(false);
  g_frame_rate_text = text;
  g_frame_time_graph = new PerfGraph(100.0f, 10.0f, 0.1f, 0.7f, 0.1f);
  // The palette script runs and leaves ShipPalette as the input set it.
  static kesfuzz::MemoryFile palette("lua/dat/shippalette.lua", std::string_view("-- the input's palette\n"));

  g_L = luaL_newstate();
  luaL_openlibs(g_L);
  RegisterGVectorClass(g_L);
  RegisterQuaternionClass(g_L);
  RegisterEventBufferClass(g_L);
  RegisterInventoryItemClass(g_L);
  luaL_dostring(g_L,
                "answers = {}\n"
                "for _, name in ipairs{'IsInMyGroup', 'IsCharInMyGroup', 'IsTeammate', 'IsCharTeammate',\n"
                "                      'GetFriendlyStatus'} do\n"
                "  _G[name] = function() return unpack(answers) end\n"
                "end\n");
  lua_settop(g_L, 0);
  LuaState = g_L;
  g_trap = kesfuzz::MakeTrap(g_L);
  return 0;
}

// Input: calls, each an operation byte (a Game function or a frame by its
// place in a fixed list; past the list: the arguments become the scripts'
// answers and the engine asks one question), the argument count (one byte),
// then the arguments, each a kind byte and its value.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::Input in(data, size);
  lua_State* L = g_L;
  for (int n = 0; n < kMaxCalls && !in.Empty(); ++n) {
    const uint8_t op = in.U8();
    const int count = in.U8() % (kMaxArguments + 1);
    if (op < kFunctionCount) lua_pushcfunction(L, kFunctions[op]);
    for (int i = 0; i < count; ++i) PushArgument(L, in);
    if (op < kFunctionCount) {
      lua_pcall(L, count, LUA_MULTRET, 0);
    } else {
      SetAnswers(L);
      AskScripts(L, op);
    }
    lua_settop(L, 0);
  }
  ApplyMaxFrameRate(0);
  lua_gc(L, LUA_GCCOLLECT, 0);
  return 0;
}
