// Pooled nodes beside the general heap (malloc/free of the same size), in
// batches so that a refill is amortised as in a frame; handle copies beside a
// shared pointer's. "time_vs_reference" is ours / reference.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "bench/gk/bench_ratio.h"
#include "gk/gkfreelist.h"
#include "gk/gkhandle.h"

namespace {

constexpr int kNodes = 512;

struct CollisionSized {
  unsigned char bytes[200];
};

void TakeAndReturn(benchmark::State& state) {
  using Pool = GKFreeList<CollisionSized>;
  void* nodes[kNodes];
  auto ours = [&] {
    for (void*& n : nodes) n = Pool::Allocate();
    benchmark::DoNotOptimize(nodes);
    for (void* n : nodes) Pool::Release(n);
  };
  auto reference = [&] {
    for (void*& n : nodes) n = std::malloc(sizeof(CollisionSized));
    benchmark::DoNotOptimize(nodes);
    for (void* n : nodes) std::free(n);
  };
  kesbench::RunWithRatio(state, "time_vs_reference", ours, reference);
  state.SetItemsProcessed(state.iterations() * kNodes);
}

struct Counted {
  virtual ~Counted() = default;
  int value = 0;
};

// Copying and dropping a handle: the count goes up and down.
void HandleCopy(benchmark::State& state) {
  GKHandle<Counted> held(new Counted);
  auto shared = std::make_shared<Counted>();
  auto ours = [&] {
    GKHandle<Counted> copy = held;
    benchmark::DoNotOptimize(copy);
  };
  auto reference = [&] {
    std::shared_ptr<Counted> copy = shared;
    benchmark::DoNotOptimize(copy);
  };
  kesbench::RunWithRatio(state, "time_vs_reference", ours, reference);
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(TakeAndReturn);
BENCHMARK(HandleCopy);
