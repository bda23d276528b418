/*
 * Carries out the scripts' choice of frame resolution and tile grid size. Both are globals that
 * these functions bound before storing, and a resolution of another width also renews what depends
 * on it.
 */
#include "client/frame/frametargets.h"

#include "client/base/luaevents.h"
#include "gk/gamelog.h"
#include "gk/supervisor/supervisor.h"
#include "lua/base/luanumbers.h"
#include "lua/base/luaregister.h"

void SetFrameResolution(int32_t index) {
  if (index < 0 || index >= kFrameResolutionCount) {
    LogPrintf(g_game_log, "SetBufferSize: no frame resolution %d\n", index);
    return;
  }
  const int32_t former = g_frame_resolution;
  // Stored before the width is compared, so an index of equal width still takes effect without a
  // reload.
  g_frame_resolution = index;
  if (kFrameResolutions[former].width == kFrameResolutions[index].width) return;
  GKGL* gl = g_supervisor ? g_supervisor->CurrentGKGL() : nullptr;
  BeginOffscreenFrame(gl);
  RenewBackgroundBuffer(gl);
  // Comes last, so the script rebuilds its interface when the index, frame target and background
  // buffer have already changed.
  CallLuaGlobal("HUDReload");
}

int LuaSetBufferSize(lua_State* L) {
  SetFrameResolution(LenientInt32(L, 1));
  return 0;
}

int LuaSetTileGridSize(lua_State* L) {
  const int32_t n = LenientInt32(L, 1);
  // Negative sizes become 0 here and never reach BoundedTileGridSize.
  g_tiled_benchmark_grid_size = n < 0 ? 0 : BoundedTileGridSize(n, "SetTileGridSize");
  return 0;
}

int LuaGetTileGridSize(lua_State* L) {
  lua_pushnumber(L, g_tiled_benchmark_grid_size);
  return 1;
}

void RegisterFrameTargetScriptFunctions(lua_State* L) {
  RegisterInTable(L, "Game", "SetBufferSize", LuaSetBufferSize);
  RegisterInTable(L, "Game", "SetTileGridSize", LuaSetTileGridSize);
  RegisterInTable(L, "Game", "GetTileGridSize", LuaGetTileGridSize);
}
