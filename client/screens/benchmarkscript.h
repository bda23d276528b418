#pragma once
// The scripts' benchmark functions of the table Game: ResetBenchmark(),
// IOReadTest(), SetSceneScoreWeight(w), GetCurrentKessaranMarkStats(),
// GetKessaranMarkScore(resolution) and GetKessaranMarkDirs().
#include <lua.hpp>

void RegisterBenchmarkScriptFunctions(lua_State* L);
