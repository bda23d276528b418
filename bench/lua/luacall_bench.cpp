// Calls across the C++/Lua boundary: the engine's wrappers beside the raw
// Lua API in the same run, reported as calls per second and a time ratio.
#include <benchmark/benchmark.h>

#include "bench/gk/bench_ratio.h"
#include "lua/luaclassbinding.h"
#include "lua/luapcall.h"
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

// Lua -> C++: a bound method called from a script, beside a plain C function
// doing the same work. Each iteration is a script loop of 100 calls.
void BM_CallBoundMethod(benchmark::State& state) {
  lua_State* L = InitLua();
  LuaClassBinding<Counter>::Register(L);
  lua_pushnumber(L, 0);
  lua_pushcclosure(L, RawBump, 1);
  lua_setglobal(L, "bump");
  luaL_dostring(L,
                "local c = Counter()\n"
                "function viaMethod() for i = 1, 100 do c:Bump(1) end end\n"
                "function viaFunction() for i = 1, 100 do bump(1) end end\n");
  kesbench::RunWithRatio(
      state, "vs_plain_c_function", [L] { RunLoop(L, "viaMethod"); }, [L] { RunLoop(L, "viaFunction"); });
  state.SetItemsProcessed(state.iterations() * 100);
  ShutdownLua(L);
}
BENCHMARK(BM_CallBoundMethod);

}  // namespace
