/*
 * Thin adapters between Lua and the benchmark module: each passes on its arguments, if it takes
 * some, and returns how many values at the stack's top are its results. The benchmark's state
 * stays in that module and its globals.
 */
#include "client/screens/benchmarkscript.h"

#include "client/frame/benchmark.h"
#include "lua/base/luanumbers.h"
#include "lua/base/luaregister.h"

namespace {

int LuaResetBenchmark(lua_State*) {
  ResetBenchmarkStats();
  OpenBenchmarkLogs();
  return 0;
}

int LuaIOReadTest(lua_State*) {
  RunIOReadTest();
  return 0;
}

int LuaSetSceneScoreWeight(lua_State* L) {
  g_scene_score_weight = LooseNumber(L, 1);
  // Leaves just the first argument as the result, so the script gets back what it passed; without
  // one, settop fills in nil.
  lua_settop(L, 1);
  return 1;
}

int LuaGetCurrentKessaranMarkStats(lua_State* L) {
  const CurrentBenchmarkStats s = GetCurrentKessaranMarkStats();
  for (double v : {s.current, s.minimum, s.maximum, s.average, s.io}) lua_pushnumber(L, v);
  // The sixth result, after the five numbers, is a new table left empty.
  lua_newtable(L);
  return 6;
}

int LuaGetKessaranMarkScore(lua_State* L) {
  KessaranMarkScore s;
  // On failure the script receives no values, not zeros.
  if (!GetKessaranMarkScore(LenientInt32(L, 1), &s)) return 0;
  const double values[] = {static_cast<double>(s.score),
                           s.fpsAvg,
                           s.fpsMin,
                           s.fpsMax,
                           s.ioAvg,
                           s.ioMin,
                           s.ioMax,
                           s.sd,
                           static_cast<double>(s.start),
                           static_cast<double>(s.now),
                           static_cast<double>(s.avg),
                           static_cast<double>(s.minimum),
                           static_cast<double>(s.maximum)};
  // Array order fixes each result's position. Lua takes the top 13, so with a fourteenth entry and
  // the count unchanged, the score would be lost.
  for (double v : values) lua_pushnumber(L, v);
  return 13;
}

int LuaGetKessaranMarkDirs(lua_State* L) {
  lua_pushstring(L, g_benchmark_times_log);
  lua_pushstring(L, g_benchmark_dir);
  lua_pushstring(L, g_benchmark_root);
  return 3;
}

}  // namespace

void RegisterBenchmarkScriptFunctions(lua_State* L) {
  RegisterInTable(L, "Game", "ResetBenchmark", LuaResetBenchmark);
  RegisterInTable(L, "Game", "IOReadTest", LuaIOReadTest);
  RegisterInTable(L, "Game", "SetSceneScoreWeight", LuaSetSceneScoreWeight);
  RegisterInTable(L, "Game", "GetCurrentKessaranMarkStats", LuaGetCurrentKessaranMarkStats);
  RegisterInTable(L, "Game", "GetKessaranMarkScore", LuaGetKessaranMarkScore);
  RegisterInTable(L, "Game", "GetKessaranMarkDirs", LuaGetKessaranMarkDirs);
}
