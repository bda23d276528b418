#pragma once
// Runs ours as the benchmark and a reference beside it, alternating the two
// in batches of about a millisecond each (longer for a slow reference), and
// reports ours / reference as a time ratio: the median over the batches of
// ours' time per call against the mean of the reference batches either side
// of it.
// Times are the thread's CPU time, so a swing of the machine's load or a
// descheduling lands on both sides alike instead of on one.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace kesbench {

inline double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The CPU time of every thread of the process: for work that a call hands
// to threads of its own (workers), which the calling thread's time misses.
inline double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  const size_t mid = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(mid), values.end());
  double m = values[mid];
  if (values.size() % 2 == 0)
    m = (m + *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(mid))) / 2;
  return m;
}

// The median pairwise ratio of per-call times, each batch of ours against
// the reference batches before and after it (the first only the one after).
inline double PairwiseRatio(const std::vector<double>& ours, const std::vector<double>& reference) {
  std::vector<double> ratios;
  for (size_t k = 0; k < ours.size() && k < reference.size(); ++k) {
    const double ref = k == 0 ? reference[0] : (reference[k - 1] + reference[k]) / 2;
    if (ref > 0) ratios.push_back(ours[k] / ref);
  }
  return Median(std::move(ratios));
}

// One batch of the reference after a batch of ours that took oursTime: as
// many calls as the previous time per call says fill as much time, more
// until at least half of it is used (at least one call). Answers the time
// per call.
template <typename Reference, typename Clock>
double ReferenceBatch(Reference& reference, double oursTime, double referenceCall, Clock clock) {
  const double t0 = clock();
  int64_t calls = 0;
  double used = 0;
  const int64_t planned = referenceCall > 0 ? static_cast<int64_t>(oursTime / referenceCall) : 1;
  do {
    const int64_t n = std::max<int64_t>(1, planned - calls);
    for (int64_t i = 0; i < n; ++i) reference();
    calls += n;
    used = clock() - t0;
  } while (used < oursTime * 0.5);
  return used / static_cast<double>(calls);
}

// Batches: ours runs as many calls as fill about a millisecond (or one of
// the reference's calls, when that is longer), then the reference runs until
// it has used as much time (at least one call); the counts come from the
// previous batches' time per call, so the clock is read only at batch ends.
// Answers the median pairwise ratio; Run... below put it in a counter.
template <typename Ours, typename Reference>
double RatioInBatches(benchmark::State& state, Ours ours, Reference reference) {
  constexpr double kBatchSeconds = 1e-3;
  std::vector<double> oursPerCall, referencePerCall;
  double oursCall = 0, referenceCall = 0;  // latest time per call
  int64_t batch = 1;                       // calls of ours in this batch
  int64_t inBatch = 0;
  double batchStart = ThreadCpuSeconds();
  auto closeBatch = [&] {
    const double oursTime = ThreadCpuSeconds() - batchStart;
    oursCall = oursTime / static_cast<double>(inBatch);
    oursPerCall.push_back(oursCall);
    referenceCall = ReferenceBatch(reference, oursTime, referenceCall, ThreadCpuSeconds);
    referencePerCall.push_back(referenceCall);
    const double target = std::max(kBatchSeconds, referenceCall);
    batch = oursCall > 0 ? std::clamp<int64_t>(static_cast<int64_t>(target / oursCall), 1, int64_t{1} << 24) : 1;
    inBatch = 0;
  };
  for (auto _ : state) {
    ours();
    if (++inBatch < batch) continue;
    state.PauseTiming();
    closeBatch();
    state.ResumeTiming();
    batchStart = ThreadCpuSeconds();
  }
  if (inBatch > 0) closeBatch();
  return PairwiseRatio(oursPerCall, referencePerCall);
}

// ours / reference as a time ratio (above 1: ours is slower).
template <typename Ours, typename Reference>
void RunWithRatio(benchmark::State& state, const char* counter, Ours ours, Reference reference) {
  state.counters[counter] = RatioInBatches(state, ours, reference);
}

// The same for a call that needs an untimed setup before each call (run
// with the benchmark's timing paused, outside the clock), on the clock given
// (ThreadCpuSeconds, or ProcessCpuSeconds when ours hands work to threads of
// its own): each batch of ours runs calls until about a millisecond is used.
template <typename Setup, typename Ours, typename Reference, typename Clock>
double RatioWithSetup(benchmark::State& state, Setup setup, Ours ours, Reference reference, Clock clock) {
  constexpr double kBatchSeconds = 1e-3;
  std::vector<double> oursPerCall, referencePerCall;
  double referenceCall = 0, oursTime = 0;
  int64_t inBatch = 0;
  auto closeBatch = [&] {
    oursPerCall.push_back(oursTime / static_cast<double>(inBatch));
    referenceCall = ReferenceBatch(reference, oursTime, referenceCall, clock);
    referencePerCall.push_back(referenceCall);
    oursTime = 0;
    inBatch = 0;
  };
  for (auto _ : state) {
    state.PauseTiming();
    setup();
    state.ResumeTiming();
    const double t0 = clock();
    ours();
    oursTime += clock() - t0;
    ++inBatch;
    if (oursTime < kBatchSeconds) continue;
    state.PauseTiming();
    closeBatch();
    state.ResumeTiming();
  }
  if (inBatch > 0) closeBatch();
  return PairwiseRatio(oursPerCall, referencePerCall);
}

// For calls long enough to time one by one (frames) whose work runs partly
// on threads of their own (a software rasteriser): each benchmark iteration
// runs one call of ours then one of the reference, both timed on the
// process's CPU time; ours' time is the iteration's (for UseManualTime).
// Answers the median over the iterations of ours / the reference.
template <typename Ours, typename Reference>
double AlternateCallsOnProcessCpu(benchmark::State& state, Ours ours, Reference reference) {
  std::vector<double> ratios;
  for (auto _ : state) {
    const double t0 = ProcessCpuSeconds();
    ours();
    const double t1 = ProcessCpuSeconds();
    reference();
    const double t2 = ProcessCpuSeconds();
    if (t2 > t1) ratios.push_back((t1 - t0) / (t2 - t1));
    state.SetIterationTime(t1 - t0);
  }
  return Median(std::move(ratios));
}

// A second ratio for a benchmark whose loop is already taken: calls calls
// of each, alternated in batches of about a millisecond, outside the
// benchmark's loop; the median pairwise ratio ours / reference.
template <typename Ours, typename Reference>
double RatioOutsideLoop(int64_t calls, Ours ours, Reference reference) {
  std::vector<double> oursPerCall, referencePerCall;
  const double t0 = ThreadCpuSeconds();
  ours();
  const double first = ThreadCpuSeconds() - t0;
  const int64_t batch = first > 0 ? std::clamp<int64_t>(static_cast<int64_t>(1e-3 / first), 1, int64_t{1} << 24) : 1;
  for (int64_t done = 0; done < calls; done += batch) {
    const int64_t n = std::min(batch, calls - done);
    const double a = ThreadCpuSeconds();
    for (int64_t i = 0; i < n; ++i) ours();
    const double b = ThreadCpuSeconds();
    for (int64_t i = 0; i < n; ++i) reference();
    const double c = ThreadCpuSeconds();
    oursPerCall.push_back((b - a) / static_cast<double>(n));
    referencePerCall.push_back((c - b) / static_cast<double>(n));
  }
  return PairwiseRatio(oursPerCall, referencePerCall);
}

}  // namespace kesbench
