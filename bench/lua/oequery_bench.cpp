// A sphere query from a script over 10,000 objects (OE.OctreeQuerySphere,
// which also makes an object value per result) beside the octree's own
// query from C++ in the same run; the time ratio is reported.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "bench/gk/bench_ratio.h"
#include "lua/luastate.h"
#include "objectengine/oe.h"
#include "objects/object.h"

namespace {

constexpr int kObjects = 10000;
constexpr float kWorldHalf = 2000;
// The sphere's volume is about 2.68e8 of the cube's 4000^3 = 6.4e10, so 10,000 evenly spread
// centres put about 42 inside it.
constexpr float kQueryRadius = 400;  // about 40 results

void BM_OctreeQuerySphereFromScript(benchmark::State& state) {
  ObjectEngine engine;
  g_object_engine = &engine;
  engine.m_LocalOwner = 1;
  std::mt19937 random(1234);
  std::uniform_real_distribution<float> coordinate(-kWorldHalf, kWorldHalf);
  for (int i = 0; i < kObjects; ++i) {
    auto* object = new Object;
    // Ids run from 1 to 10,000; above 65,535 objects the cast to 16 bits would wrap and repeat
    // them.
    object->id = MakeObjectKey(1, static_cast<uint16_t>(i + 1));
    object->position = {coordinate(random), coordinate(random), coordinate(random)};
    object->radius = 5;
    object->radiusSquared = 25;
    object->AddToWorld(false);
  }
  lua_State* L = InitLua();
  // Set before the chunk below runs, since that copies it into a local; both sides thus query with
  // the same radius.
  lua_pushnumber(L, kQueryRadius);
  lua_setglobal(L, "radius");
  luaL_dostring(L,
                "local query, centre, r = OE.OctreeQuerySphere, gvector(0, 0, 0), radius\n"
                "function run() return #query(centre, r) end");
  std::vector<Object*> list;
  list.reserve(128);
  size_t found = 0;
  kesbench::RunWithRatio(
      state, "vs_cpp_octree_query",
      [L, &found] {
        lua_getglobal(L, "run");
        lua_pcall(L, 0, 1, 0);
        // A failed call also leaves one value, its message, so the pop balances either way; a
        // message that is no number reads as 0 results.
        found = static_cast<size_t>(lua_tonumber(L, -1));
        lua_pop(L, 1);
      },
      [&engine, &list] {
        engine.m_Octree.QuerySphere(list, {0, 0, 0}, kQueryRadius, -1);
        benchmark::DoNotOptimize(list.data());
        // Clearing keeps the capacity, so later rounds reuse the storage.
        list.clear();
      });
  state.counters["results"] = static_cast<double>(found);
  state.SetItemsProcessed(state.iterations());
  ShutdownLua(L);
  engine.Clear();
  // The engine is a local, so the global must not outlive it.
  g_object_engine = nullptr;
}
BENCHMARK(BM_OctreeQuerySphereFromScript);

}  // namespace
