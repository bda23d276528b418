// Taking and returning pooled nodes beside the general heap (malloc/free of
// the same size), in batches so that a refill is amortised as in a frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "bench/gk/ratio.h"
#include "gk/gkfreelist.h"
#include "gk/gkhandle.h"

namespace {

constexpr int kNodes = 512;

struct CollisionSized {
  unsigned char bytes[200];
};

void Ref_TakeAndReturn(benchmark::State& state) {
  void* nodes[kNodes];
  MeasureAgainstReference(state, kNodes, "take and return", true, [&] {
    for (void*& n : nodes) n = std::malloc(sizeof(CollisionSized));
    benchmark::DoNotOptimize(nodes);
    for (void* n : nodes) std::free(n);
  });
}

void GK_TakeAndReturn(benchmark::State& state) {
  using Pool = GKFreeList<CollisionSized>;
  void* nodes[kNodes];
  MeasureAgainstReference(state, kNodes, "take and return", false, [&] {
    for (void*& n : nodes) n = Pool::Allocate();
    benchmark::DoNotOptimize(nodes);
    for (void* n : nodes) Pool::Release(n);
  });
}

struct Counted {
  virtual ~Counted() = default;
  int value = 0;
};

// Copying and dropping a handle, beside a shared pointer's (atomic) count.
void Ref_HandleCopy(benchmark::State& state) {
  auto held = std::make_shared<Counted>();
  MeasureAgainstReference(state, 1, "handle copy", true, [&] {
    std::shared_ptr<Counted> copy = held;
    benchmark::DoNotOptimize(copy);
  });
}

void GK_HandleCopy(benchmark::State& state) {
  GKHandle<Counted> held(new Counted);
  MeasureAgainstReference(state, 1, "handle copy", false, [&] {
    GKHandle<Counted> copy = held;
    benchmark::DoNotOptimize(copy);
  });
}

}  // namespace

BENCHMARK(Ref_TakeAndReturn);
BENCHMARK(GK_TakeAndReturn);
BENCHMARK(Ref_HandleCopy);
BENCHMARK(GK_HandleCopy);
