#pragma once
// Pairs a hand-written reference with the engine's code in one run: the
// reference (registered first) records its time per item, and the engine's
// benchmark of the same name reports its own as a multiple ("x_reference").
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>

inline std::map<std::string, double>& ReferenceNsPerItem() {
  static std::map<std::string, double> ns;
  return ns;
}

// Runs body() once per iteration; each call handles itemsPerCall items.
template <class F>
void MeasureAgainstReference(benchmark::State& state, int itemsPerCall, const std::string& name, bool reference,
                             F body) {
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) body();
  double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
  int64_t items = state.iterations() * itemsPerCall;
  state.SetItemsProcessed(items);
  double perItem = items ? ns / static_cast<double>(items) : 0;
  if (reference) {
    ReferenceNsPerItem()[name] = perItem;
  } else if (auto it = ReferenceNsPerItem().find(name); it != ReferenceNsPerItem().end() && it->second > 0) {
    state.counters["x_reference"] = perItem / it->second;
  }
}
