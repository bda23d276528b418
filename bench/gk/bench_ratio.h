#pragma once
// Times a reference routine over the same iteration count as the benchmark
// just run, and reports ours / reference as a time ratio (above 1: slower).
#include <benchmark/benchmark.h>

#include <chrono>

namespace kesbench {

template <typename Ours, typename Reference>
void RunWithRatio(benchmark::State& state, const char* counter, Ours ours, Reference reference) {
  using Clock = std::chrono::steady_clock;
  auto t0 = Clock::now();
  for (auto _ : state) ours();
  auto t1 = Clock::now();
  for (benchmark::IterationCount i = 0; i < state.iterations(); ++i) reference();
  auto t2 = Clock::now();
  double ref = std::chrono::duration<double>(t2 - t1).count();
  if (ref > 0) state.counters[counter] = std::chrono::duration<double>(t1 - t0).count() / ref;
}

}  // namespace kesbench
