// An engine step over a sector of 10,000 fixed objects at rest, once each
// has had its first step, beside the step of an empty engine: objects that
// do not move should cost the step nothing.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/gk/bench_ratio.h"
#include "objectengine/oe.h"
#include "objects/fixedobject.h"

namespace {

constexpr int kObjects = 10000;

void BM_UpdateWithFixedObjectsAtRest(benchmark::State& state) {
  ObjectEngine engine;
  ObjectEngine empty;
  ObjectEngine* previous = g_object_engine;
  g_object_engine = &engine;
  engine.m_LocalOwner = 1;

  ParameterMap params;
  FixedObject prototype(params);
  for (int i = 0; i < kObjects; ++i) {
    _object record;
    record.id = MakeObjectKey(static_cast<uint16_t>(1 + i % 2), static_cast<uint16_t>(1 + i / 2));
    record.position = {static_cast<float>(i), 0, 0};
    Object* object = prototype.Clone();
    object->SetTrajectory(&record);
    object->AddToWorld(false);
  }
  // The first step takes every one of them out of the step sets.
  engine.m_TimeMs += engine.m_StepMs;
  engine.Update();

  kesbench::RunWithRatio(
      state, "vs_empty_engine",
      [&] {
        engine.m_TimeMs += engine.m_StepMs;
        engine.Update();
      },
      [&] {
        g_object_engine = &empty;
        empty.m_TimeMs += empty.m_StepMs;
        empty.Update();
        g_object_engine = &engine;
      });

  engine.Clear();
  g_object_engine = previous;
}
BENCHMARK(BM_UpdateWithFixedObjectsAtRest);

}  // namespace
