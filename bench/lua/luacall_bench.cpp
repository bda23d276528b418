// Calls across the C++/Lua boundary: the engine's wrappers beside the raw
// Lua API in the same run. Each benchmark runs batches of both paths in turn
// and reports the wrapped path's rate, the raw rate and their ratio.
#include <benchmark/benchmark.h>

#include <chrono>

#include "lua/luaclassbinding.h"
#include "lua/luapcall.h"
#include "lua/luastate.h"

namespace {

constexpr int kBatch = 1000;

using Clock = std::chrono::steady_clock;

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

void Report(benchmark::State& state, double wrapped, double raw) {
  const double calls = static_cast<double>(state.iterations()) * kBatch;
  state.SetItemsProcessed(static_cast<int64_t>(calls));
  state.counters["raw_per_second"] = calls / raw;
  state.counters["wrapped_per_second"] = calls / wrapped;
  state.counters["ratio_wrapped_to_raw"] = wrapped / raw;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// C++ -> Lua: a script function called through LuaPCall (with _TRACEBACK as
// handler) beside plain lua_pcall without a handler.
void BM_CallScriptFunction(benchmark::State& state) {
  lua_State* L = InitLua();
  luaL_dostring(L, "function add(a, b) return a + b end");
  Clock::duration wrapped{}, raw{};
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      lua_getglobal(L, "add");
      lua_pushnumber(L, i);
      lua_pushnumber(L, 1);
      LuaPCall(L, 2, 1, false);
      lua_pop(L, 1);
    }
    auto t1 = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      lua_getglobal(L, "add");
      lua_pushnumber(L, i);
      lua_pushnumber(L, 1);
      lua_pcall(L, 2, 1, 0);
      lua_pop(L, 1);
    }
    auto t2 = Clock::now();
    wrapped += t1 - t0;
    raw += t2 - t1;
  }
  Report(state, Seconds(wrapped), Seconds(raw));
  ShutdownLua(L);
}
BENCHMARK(BM_CallScriptFunction);

// Lua -> C++: a bound method called from a script loop beside a plain C
// function doing the same work.
void BM_CallBoundMethod(benchmark::State& state) {
  lua_State* L = InitLua();
  LuaClassBinding<Counter>::Register(L);
  lua_pushnumber(L, 0);
  lua_pushcclosure(L, RawBump, 1);
  lua_setglobal(L, "bump");
  luaL_dostring(L,
                "local c = Counter()\n"
                "function viaMethod(n) for i = 1, n do c:Bump(1) end end\n"
                "function viaFunction(n) for i = 1, n do bump(1) end end\n");
  Clock::duration wrapped{}, raw{};
  for (auto _ : state) {
    auto t0 = Clock::now();
    lua_getglobal(L, "viaMethod");
    lua_pushinteger(L, kBatch);
    lua_pcall(L, 1, 0, 0);
    auto t1 = Clock::now();
    lua_getglobal(L, "viaFunction");
    lua_pushinteger(L, kBatch);
    lua_pcall(L, 1, 0, 0);
    auto t2 = Clock::now();
    wrapped += t1 - t0;
    raw += t2 - t1;
  }
  Report(state, Seconds(wrapped), Seconds(raw));
  ShutdownLua(L);
}
BENCHMARK(BM_CallBoundMethod);

}  // namespace
