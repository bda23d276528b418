// Calls across the C++/Lua boundary: the engine's wrappers beside the raw
// Lua API in the same run, reported as calls per second and a time ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>

#include "bench/gk/bench_ratio.h"
#include "lua/base/luapcall.h"
#include "lua/base/luaregister.h"
#include "lua/luaclassbinding.h"
#include "lua/luastate.h"

namespace {

class Counter {
 public:
  static const char className[];
  static const LuaClassBinding<Counter>::RegType methods[];
  int Bump(lua_State* L) {
    m_count += luaL_checknumber(L, 1);
    lua_pushnumber(L, m_count);
    return 1;
  }

 private:
  double m_count = 0;
};
const char Counter::className[] = "Counter";
const LuaClassBinding<Counter>::RegType Counter::methods[] = {{"Bump", &Counter::Bump}, {nullptr, nullptr}};

// The same work as Counter::Bump, as a plain C function over an upvalue.
int RawBump(lua_State* L) {
  const double count = lua_tonumber(L, lua_upvalueindex(1)) + luaL_checknumber(L, 1);
  lua_pushnumber(L, count);
  lua_replace(L, lua_upvalueindex(1));
  lua_pushnumber(L, count);
  return 1;
}

void CallAdd(lua_State* L, bool throughLuaPCall) {
  lua_getglobal(L, "add");
  lua_pushnumber(L, 2);
  lua_pushnumber(L, 1);
  if (throughLuaPCall) {
    LuaPCall(L, 2, 1, false);
  } else {
    lua_pcall(L, 2, 1, 0);
  }
  lua_pop(L, 1);
}

// C++ -> Lua: a script function called through LuaPCall (with _TRACEBACK as
// message handler), beside plain lua_pcall without one.
void BM_CallScriptFunction(benchmark::State& state) {
  lua_State* L = InitLua();
  luaL_dostring(L, "function add(a, b) return a + b end");
  kesbench::RunWithRatio(
      state, "vs_raw_lua_pcall", [L] { CallAdd(L, true); }, [L] { CallAdd(L, false); });
  state.SetItemsProcessed(state.iterations());
  ShutdownLua(L);
}
BENCHMARK(BM_CallScriptFunction);

void RunLoop(lua_State* L, const char* function) {
  lua_getglobal(L, function);
  lua_pcall(L, 0, 0, 0);
}

// The same work as Counter::Bump as a raw C method of a userdata class of
// its own, checking its self argument the usual way (luaL_checkudata).
struct RawCounter {
  double count;
};
int RawMethodBump(lua_State* L) {
  auto* self = static_cast<RawCounter*>(luaL_checkudata(L, 1, "RawCounter"));
  self->count += luaL_checknumber(L, 2);
  lua_pushnumber(L, self->count);
  return 1;
}
int NewRawCounter(lua_State* L) {
  auto* self = static_cast<RawCounter*>(lua_newuserdata(L, sizeof(RawCounter)));
  self->count = 0;
  luaL_getmetatable(L, "RawCounter");
  lua_setmetatable(L, -2);
  return 1;
}
void RegisterRawCounter(lua_State* L) {
  luaL_newmetatable(L, "RawCounter");
  lua_newtable(L);
  lua_pushcfunction(L, RawMethodBump);
  lua_setfield(L, -2, "Bump");
  lua_setfield(L, -2, "__index");
  lua_pop(L, 1);
  lua_register(L, "RawCounter", NewRawCounter);
}

// Lua -> C++: a bound method called from a script, beside a raw C method
// that checks its self argument (time_vs_raw_c_method) and beside a plain C
// function doing the same work (time_vs_plain_c_function). Each iteration is
// a script loop of 100 calls.
void BM_CallBoundMethod(benchmark::State& state) {
  lua_State* L = InitLua();
  LuaClassBinding<Counter>::Register(L);
  RegisterRawCounter(L);
  lua_pushnumber(L, 0);
  lua_pushcclosure(L, RawBump, 1);
  lua_setglobal(L, "bump");
  luaL_dostring(L,
                "local c = Counter()\n"
                "local r = RawCounter()\n"
                "function viaMethod() for i = 1, 100 do c:Bump(1) end end\n"
                "function viaRawMethod() for i = 1, 100 do r:Bump(1) end end\n"
                "function viaFunction() for i = 1, 100 do bump(1) end end\n");
  kesbench::RunWithRatio(
      state, "time_vs_raw_c_method", [L] { RunLoop(L, "viaMethod"); }, [L] { RunLoop(L, "viaRawMethod"); });
  state.counters["time_vs_plain_c_function"] = kesbench::RatioOutsideLoop(
      std::max<int64_t>(state.iterations(), 100), [L] { RunLoop(L, "viaMethod"); },
      [L] { RunLoop(L, "viaFunction"); });
  state.SetItemsProcessed(state.iterations() * 100);
  ShutdownLua(L);
}
BENCHMARK(BM_CallBoundMethod);

// A native function registered in a table with the engine's helper (what the
// libraries give scripts), beside the same raw C function stored in the same
// table.
int PlainBump(lua_State* L) {
  lua_pushnumber(L, luaL_checknumber(L, 1) + 1);
  return 1;
}

void BM_CallBoundFunction(benchmark::State& state) {
  lua_State* L = InitLua();
  RegisterInTable(L, "Bench", "Bump", PlainBump);
  // The reference is reached the same way, through the same table.
  lua_getglobal(L, "Bench");
  lua_pushcfunction(L, PlainBump);
  lua_setfield(L, -2, "RawBump");
  lua_pop(L, 1);
  if (luaL_dostring(L,
                    "assert(Bench.Bump(1) == 2 and Bench.RawBump(1) == 2)\n"
                    "function viaBound() for i = 1, 100 do Bench.Bump(1) end end\n"
                    "function viaRaw() for i = 1, 100 do Bench.RawBump(1) end end\n") != 0) {
    state.SkipWithError(lua_tostring(L, -1));
    ShutdownLua(L);
    return;
  }
  kesbench::RunWithRatio(
      state, "time_vs_raw_c_function", [L] { RunLoop(L, "viaBound"); }, [L] { RunLoop(L, "viaRaw"); });
  state.SetItemsProcessed(state.iterations() * 100);
  ShutdownLua(L);
}
BENCHMARK(BM_CallBoundFunction);

}  // namespace
