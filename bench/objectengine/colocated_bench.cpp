// Adding 8,000 objects that cannot pair with each other (category 0, as the
// lookup benchmark's are) to the world, all at one point, beside the same
// number spread out at the step benchmark's density, alternating in the same
// run. "colocated_vs_spread" is the co-located CPU time over the spread one
// (thread CPU, median of the rounds).
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <random>
#include <vector>

#include "objectengine/oe.h"
#include "objects/object.h"
#include "tests/objectengine/movingworld.h"

namespace {

double ThreadCpu() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Adds n objects at the given places to a fresh world; the thread CPU it
// took, or -1 when the tree did not end with every object and no pair.
double AddAll(const std::vector<Float3>& places) {
  ObjectEngine engine;
  g_object_engine = &engine;
  engine.m_LocalOwner = 1;
  const double t0 = ThreadCpu();
  for (size_t i = 0; i < places.size(); ++i) {
    auto* o = new Object;
    o->id = MakeObjectKey(2, static_cast<uint16_t>(1 + i));
    o->radius = 1;
    o->radiusSquared = 1;
    o->position = places[i];
    o->AddToWorld(false);
  }
  const double t1 = ThreadCpu();
  const bool right = engine.m_Octree.EntryCount() == places.size() && engine.m_Octree.pairs.empty();
  engine.Clear();
  g_object_engine = nullptr;
  return right ? t1 - t0 : -1;
}

void ColocatedInserts(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<Float3> together(static_cast<size_t>(n), Float3{3, 4, 5});
  std::vector<Float3> spread;
  std::mt19937 g(99);
  const float half = movingworld::EdgeFor(n) / 2;
  std::uniform_real_distribution<float> u(-half, half);
  for (int i = 0; i < n; ++i) spread.push_back({u(g), u(g), u(g)});
  if (AddAll(together) < 0 || AddAll(spread) < 0) {
    state.SkipWithError("the tree did not hold every object without pairs");
    return;
  }
  std::vector<double> ratios;
  double ours = 0, reference = 0;
  for (auto _ : state) {
    const double a = AddAll(together);
    const double b = AddAll(spread);
    ours += a;
    reference += b;
    if (b > 0) ratios.push_back(a / b);
  }
  std::sort(ratios.begin(), ratios.end());
  const double rounds = static_cast<double>(state.iterations());
  state.counters["colocated_us_per_object"] = ours / rounds / n * 1e6;
  state.counters["spread_us_per_object"] = reference / rounds / n * 1e6;
  if (!ratios.empty()) state.counters["colocated_vs_spread"] = ratios[ratios.size() / 2];
}
BENCHMARK(ColocatedInserts)->ArgName("objects")->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
