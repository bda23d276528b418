// Looking objects up by key in an engine holding 10,000 of them (100 owners
// with 100 serials each, as a crowded sector would), beside the same lookups
// in a std::unordered_map.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bench/gk/bench_ratio.h"
#include "objectengine/oe.h"
#include "objects/object.h"

namespace {

constexpr int kOwners = 100;
constexpr int kSerials = 100;

void BM_GetObjectByID(benchmark::State& state) {
  ObjectEngine engine;
  ObjectEngine* previous = g_object_engine;
  g_object_engine = &engine;
  engine.m_LocalOwner = 1;

  std::unordered_map<ObjectKey, Object*> reference;
  std::vector<ObjectKey> keys;
  for (int owner = 0; owner < kOwners; ++owner) {
    for (int serial = 1; serial <= kSerials; ++serial) {
      auto* object = new Object;
      object->id = MakeObjectKey(static_cast<uint16_t>(owner + 2), static_cast<uint16_t>(serial * 7 + owner));
      object->AddToWorld(true);
      reference.emplace(object->id, object);
      keys.push_back(object->id);
    }
  }
  // A fixed shuffle, so both sides look up the same keys in the same order.
  uint32_t seed = 12345;
  for (size_t i = keys.size() - 1; i > 0; --i) {
    seed = seed * 1103515245u + 12345u;
    std::swap(keys[i], keys[(seed >> 8) % (i + 1)]);
  }

  size_t next = 0;
  size_t nextReference = 0;
  kesbench::RunWithRatio(
      state, "vs_unordered_map",
      [&] {
        benchmark::DoNotOptimize(engine.GetObjectByID(keys[next]));
        if (++next == keys.size()) next = 0;
      },
      [&] {
        auto found = reference.find(keys[nextReference]);
        benchmark::DoNotOptimize(found == reference.end() ? nullptr : found->second);
        if (++nextReference == keys.size()) nextReference = 0;
      });

  engine.Clear();
  g_object_engine = previous;
}
BENCHMARK(BM_GetObjectByID);

}  // namespace
