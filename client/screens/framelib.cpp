// gkinterface: frames that a script drives itself (loading and intro
// screens), the game clock's step, and the configuration flag.
#include <cmath>
#include <cstdint>

#include "client/base/commandfile.h"
#include "client/input/inputdispatch.h"
#include "client/screens/levelgfxlib.h"
#include "gk/gameclock.h"
#include "gk/sound/soundupdate.h"
#include "gk/supervisor/currentdriver.h"
#include "gk/supervisor/frametargets.h"
#include "gk/supervisor/supervisor.h"
#include "gk/widgets/dialoglists.h"
#include "gk/widgets/gmouse.h"
#include "include/gkgl.h"
#include "lua/base/luanumbers.h"
#include "lua/base/luaregister.h"
#include "platform/clock.h"

namespace {

float ClockSeconds() { return g_game_clock ? g_game_clock->frameSeconds : 0.0f; }

// The step length of a frame: the argument when given (a number, else an
// argument error), else the clock's delta. A length the engine cannot step
// by (not a number, or beyond a float) counts as 0.
float FrameSeconds(lua_State* L) {
  if (lua_isnoneornil(L, 1)) return ClockSeconds();
  const float seconds = static_cast<float>(luaL_checknumber(L, 1));
  return std::isfinite(seconds) ? seconds : 0.0f;
}

// A finished frame is shown; a tile of an unfinished tiled pass is only
// flushed.
void PresentFrame(GKGL* gl) {
  if (g_tile_pass_complete || !g_tiled_benchmark) {
    gl->Present();
    g_tile_pass_complete = 0;
  } else {
    gl->Flush();
  }
}

int GKPoll(lua_State* L) {
  const bool closed = g_supervisor && g_supervisor->ProcessInput() == 0;
  if (g_game_clock) g_game_clock->Tick();
  lua_pushnumber(L, ClockSeconds());
  if (!closed) return 1;
  lua_pushboolean(L, 1);
  return 2;
}

int GKUpdateFrame(lua_State* L) {
  const float dt = FrameSeconds(L);
  UpdateSound();
  if (g_supervisor) g_supervisor->UpdateObjects(dt);
  return 0;
}

int GKRenderFrame(lua_State* L) {
  const float dt = FrameSeconds(L);
  Supervisor* core = g_supervisor;
  GKGL* gl = CurrentDriver();
  if (core && gl) {
    core->UpdateLODs(dt);
    if (gl->BeginScene()) {
      BeginOffscreenFrame(gl);
      gl->Clear(kClearColour | kClearDepth | kClearStencil);
      core->RenderShadowMaps();
      core->RenderScene();
      DrawDialogs(gl);
      if (g_mouse_cursor) g_mouse_cursor->Draw(gl);
      PresentOffscreenFrame(gl);
      gl->EndScene();
      core->WaitForWorkers();
      PresentFrame(gl);
    }
  }
  UpdateLookInput(dt);
  return 0;
}

int GKBeginFrame(lua_State* L) {
  GKGL* gl = CurrentDriver();
  lua_pushboolean(L, gl && gl->BeginScene());
  return 1;
}

int GKEndFrame(lua_State*) {
  if (GKGL* gl = CurrentDriver()) gl->EndScene();
  return 0;
}

int GKClearFrame(lua_State*) {
  if (GKGL* gl = CurrentDriver()) gl->Clear(kClearColour | kClearDepth | kClearStencil);
  return 0;
}

int GKFlipFrame(lua_State*) {
  if (GKGL* gl = CurrentDriver()) PresentFrame(gl);
  return 0;
}

int GKSaveCfg(lua_State*) {
  ConfigDirty = true;
  return 0;
}

int SetTimestep(lua_State* L) {
  // The clock counts 32-bit milliseconds: a longer step is held at the
  // longest one (the override time would overflow). Below frozen the clock
  // would run backwards.
  int64_t step = ClampToInt32(LooseNumber(L, 1));
  if (step < -1) step = -1;
  const int64_t before = g_fixed_timestep;
  if (before == 0 && step != 0) {
    // The override time starts where the real time is, so the clock goes on
    // from now instead of jumping to an old override time.
    g_fixed_time = static_cast<int64_t>(plat::TickCount());
  }
  g_fixed_timestep = step;
  if (before != 0 && step == 0 && g_game_clock) g_game_clock->lastTickSource = ClockSourceTime();
  return 0;
}

const LevelGfxRow kRows[] = {
    {"SetTimestep", SetTimestep},     {"GKPoll", GKPoll},
    {"GKUpdateFrame", GKUpdateFrame}, {"GKRenderFrame", GKRenderFrame},
    {"GKBeginFrame", GKBeginFrame},   {"GKEndFrame", GKEndFrame},
    {"GKClearFrame", GKClearFrame},   {"GKFlipFrame", GKFlipFrame},
    {"GKSaveCfg", GKSaveCfg},
};

}  // namespace

void RegisterFrameScriptFunctions(lua_State* L) {
  for (const LevelGfxRow& row : kRows) RegisterInTable(L, "gkinterface", row.name, row.function);
}

const LevelGfxRow* FrameRows(int* count) {
  *count = static_cast<int>(sizeof kRows / sizeof kRows[0]);
  return kRows;
}
