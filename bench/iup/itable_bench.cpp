// The toolkit's hash table under the attribute traffic of an interface:
// 100,000 sets and gets over 1,000 names, beside the same operations on a
// std::unordered_map. Both run in alternating batches on the thread's CPU
// time; the counter is the median of ours / reference (above 1: slower).
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "iup/itable.h"

namespace {

constexpr int kNames = 1000;
constexpr int kOperations = 100000;

struct Operation {
  bool set;
  int name;
  int value;
};

struct Workload {
  std::vector<std::string> names;
  std::vector<Operation> operations;
  std::vector<int> values;
};

// Built once, on the first call, which the benchmark makes before it starts timing; every run then
// replays the same names and operations.
const Workload& TheWorkload() {
  static const Workload w = [] {
    Workload w;
    const char* stems[] = {"FONT", "BGCOLOR", "ACTION", "VALUE", "TITLE", "RASTERSIZE", "K_ANY", "IMAGE"};
    // The appended number keeps the names distinct although the stems repeat every eight: FONT0,
    // BGCOLOR1, then FONT8.
    for (int i = 0; i < kNames; ++i) w.names.push_back(std::string(stems[i % 8]) + std::to_string(i));
    w.values.resize(64);
    uint32_t seed = 12345;
    // Unsigned wraparound is the generator's modulus, so the sequence is the same on each run. The
    // shift drops the low bits, which repeat with short periods.
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (int i = 0; i < kOperations; ++i) {
      // Gets outnumber sets two to one, as reads do in the toolkit.
      w.operations.push_back({next() % 3 == 0, static_cast<int>(next() % kNames), static_cast<int>(next() % 64)});
    }
    return w;
  }();
  return w;
}

// The sum of the value indices every get found: both sides must agree.
uint64_t RunItable(const Workload& w) {
  Itable* t = iupTableCreate(IUPTABLE_STRINGINDEXED, 1);
  // The values are only addresses to store. The ints are never read, so casting away const writes
  // nothing.
  int* base = const_cast<int*>(w.values.data());
  uint64_t found = 0;
  for (const Operation& op : w.operations) {
    const char* name = w.names[op.name].c_str();
    if (op.set) {
      iupTableSet(t, name, base + op.value, IUP_STORE_POINTER);
    } else if (void* v = iupTableGet(t, name)) {
      // The difference gives back the index that was set, so the table must return the very
      // pointer it was given. Adding 1 tells index 0 from a miss: a hit on it adds 1, a miss adds
      // nothing.
      found += static_cast<uint64_t>(static_cast<int*>(v) - base) + 1;
    }
  }
  iupTableDestroy(t);
  return found;
}

// With std::equal_to<>, the transparent tag lets find take a string_view, so lookups build no
// std::string.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

uint64_t RunUnorderedMap(const Workload& w) {
  std::unordered_map<std::string, int*, TextHash, std::equal_to<>> m;
  int* base = const_cast<int*>(w.values.data());
  uint64_t found = 0;
  for (const Operation& op : w.operations) {
    const std::string_view name = w.names[op.name];
    if (op.set) {
      auto it = m.find(name);
      // An owned key is built only at a name's first set; later sets just replace the pointer.
      if (it != m.end())
        it->second = base + op.value;
      else
        m.emplace(std::string(name), base + op.value);
    } else {
      auto it = m.find(name);
      if (it != m.end()) found += static_cast<uint64_t>(it->second - base) + 1;
    }
  }
  return found;
}

double ThreadSeconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void BM_ItableSetsAndGets(benchmark::State& state) {
  const Workload& w = TheWorkload();
  const uint64_t answer = RunUnorderedMap(w);
  // A zero sum would mean that no get found anything, and agreement would then prove nothing.
  if (RunItable(w) != answer || answer == 0) {
    state.SkipWithError("the table's answer differs from the reference");
    return;
  }
  std::vector<double> ratios;
  bool oursFirst = true;
  for (auto _ : state) {
    double ours = 0, reference = 0;
    for (int turn = 0; turn < 2; ++turn) {
      // True for turn 0 when oursFirst holds, otherwise for turn 1, so each side runs once per
      // iteration and the order flips each time.
      const bool runOurs = (turn == 0) == oursFirst;
      const double t0 = ThreadSeconds();
      benchmark::DoNotOptimize(runOurs ? RunItable(w) : RunUnorderedMap(w));
      (runOurs ? ours : reference) = ThreadSeconds() - t0;
    }
    oursFirst = !oursFirst;
    // Only our side's time is reported; the reference enters through the ratio alone.
    state.SetIterationTime(ours);
    if (reference > 0) ratios.push_back(ours / reference);
  }
  if (!ratios.empty()) {
    // Partial ordering is enough for the middle element; with four ratios it takes index 2, the
    // upper middle.
    std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
    state.counters["vs_unordered_map"] = ratios[ratios.size() / 2];
  }
}
BENCHMARK(BM_ItableSetsAndGets)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
