// Decode throughput of the archive codecs on a 4 MiB buffer of words, runs
// and noise, beside liblz4's own safe decoder and memcpy. Each reports its
// best thread-CPU time per buffer as a multiple of the references' best
// (time_vs_*), its
// decoded megabytes per second at that best time (best_MB_per_s) and its
// stored size as a fraction of the input (ratio_stored).
#include <benchmark/benchmark.h>
#include <lz4.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "bench/gk/bench_ratio.h"
#include "gk/lz4codec.h"
#include "gk/lzhuf.h"
#include "gk/lzss.h"

namespace {

using Bytes = std::vector<uint8_t>;
using kesbench::ThreadCpuSeconds;

constexpr size_t kSize = 4 << 20;

Bytes MixedBuffer() {
  static const char* const kWords[] = {"ship ", "station ", "cargo ", "sector ", "pilot ", "dock ", "beam ", "<mesh>"};
  std::mt19937 rng(77);
  Bytes out;
  out.reserve(kSize);
  while (out.size() < kSize) {
    const uint32_t r = rng();
    const size_t count = 1 + (r >> 8) % 400;
    if (r % 4 < 2) {
      for (size_t k = 0; k < count / 5 + 1; ++k) {
        const char* w = kWords[rng() % 8];
        out.insert(out.end(), w, w + std::strlen(w));
      }
    } else if (r % 4 == 2) {
      out.insert(out.end(), count, static_cast<uint8_t>(rng()));
    } else {
      for (size_t k = 0; k < count; ++k) out.push_back(static_cast<uint8_t>(rng() >> 24));
    }
  }
  out.resize(kSize);
  return out;
}

struct Corpus {
  Bytes input = MixedBuffer();
  Bytes lzss = Encode<LZSS>();
  Bytes lzhuf = Encode<LZHUF>();
  Bytes lz4 = Encode<LZ4>();

  template <class Codec>
  Bytes Encode() {
    Codec codec;
    Bytes out(input.size() * 3 + 1024);
    out.resize(codec.Compress(out.data(), out.size(), input.data(), input.size()));
    if (out.empty()) std::abort();
    return out;
  }
};

const Corpus& TheCorpus() {
  static const Corpus corpus;
  return corpus;
}

// Best of many runs after a warm-up run, in seconds of the thread's CPU.
template <class Fn>
double BestTime(Fn fn) {
  fn();
  double best = 1e30;
  for (int i = 0; i < 30; ++i) {
    const double t0 = ThreadCpuSeconds();
    fn();
    best = std::min(best, ThreadCpuSeconds() - t0);
  }
  return best;
}

void DecodeLZ4Library(const Corpus& c, Bytes& out) {
  const int n =
      LZ4_decompress_safe(reinterpret_cast<const char*>(c.lz4.data() + 4), reinterpret_cast<char*>(out.data()),
                          static_cast<int>(c.lz4.size() - 4), static_cast<int>(out.size()));
  if (n != static_cast<int>(c.input.size())) std::abort();
  benchmark::DoNotOptimize(out.data());
}

struct References {
  double memcpySeconds;
  double lz4SafeSeconds;
};

const References& TheReferences() {
  static const References refs = [] {
    const Corpus& c = TheCorpus();
    Bytes out(c.input.size());
    References r;
    r.memcpySeconds = BestTime([&] {
      std::memcpy(out.data(), c.input.data(), c.input.size());
      benchmark::DoNotOptimize(out.data());
    });
    r.lz4SafeSeconds = BestTime([&] { DecodeLZ4Library(c, out); });
    return r;
  }();
  return refs;
}

// Compares best single runs, the statistic least disturbed by other load.
template <class Fn>
void Measure(benchmark::State& state, Fn decodeOnce) {
  const References& refs = TheReferences();
  double best = 1e30;
  for (auto _ : state) {
    const double t0 = ThreadCpuSeconds();
    decodeOnce();
    best = std::min(best, ThreadCpuSeconds() - t0);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kSize));
  state.counters["time_vs_memcpy"] = best / refs.memcpySeconds;
  state.counters["time_vs_lz4_safe"] = best / refs.lz4SafeSeconds;
  state.counters["best_MB_per_s"] = static_cast<double>(kSize) / best / 1e6;  // decoded bytes
}

template <class Codec, Bytes Corpus::*kStream>
void BM_Decode(benchmark::State& state) {
  const Corpus& c = TheCorpus();
  Bytes out(c.input.size());
  Codec codec;
  // The answer is checked once before anything is timed.
  if (codec.Decompress(out.data(), out.size(), (c.*kStream).data(), (c.*kStream).size()) != c.input.size() ||
      out != c.input) {
    state.SkipWithError("decoded bytes differ");
    return;
  }
  Measure(state, [&] {
    const size_t n = codec.Decompress(out.data(), out.size(), (c.*kStream).data(), (c.*kStream).size());
    benchmark::DoNotOptimize(out.data());
    if (n != c.input.size()) state.SkipWithError("short decode");
  });
  state.counters["ratio_stored"] = static_cast<double>((c.*kStream).size()) / static_cast<double>(kSize);
  if (out != c.input) state.SkipWithError("decoded bytes differ");
}

void BM_LZ4LibrarySafe(benchmark::State& state) {
  const Corpus& c = TheCorpus();
  Bytes out(c.input.size());
  Measure(state, [&] { DecodeLZ4Library(c, out); });
}

void BM_Memcpy(benchmark::State& state) {
  const Corpus& c = TheCorpus();
  Bytes out(c.input.size());
  Measure(state, [&] {
    std::memcpy(out.data(), c.input.data(), c.input.size());
    benchmark::DoNotOptimize(out.data());
  });
}

}  // namespace

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LZ4LibrarySafe)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode<LZ4, &Corpus::lz4>)->Name("BM_DecodeLZ4")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode<LZSS, &Corpus::lzss>)->Name("BM_DecodeLZSS")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode<LZHUF, &Corpus::lzhuf>)->Name("BM_DecodeLZHUF")->Unit(benchmark::kMillisecond);
