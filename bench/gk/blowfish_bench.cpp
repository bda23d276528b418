// The cipher's throughput on 64 KiB buffers, beside memcpy of the same buffer,
// and the cost of a key schedule (paid once per enciphered archive entry opened).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/gk/bench_ratio.h"
#include "gk/blowfish.h"

namespace {

constexpr size_t kBufferSize = 64 * 1024;

struct Fixture {
  BlowfishContext ctx;
  std::vector<unsigned char> buffer = std::vector<unsigned char>(kBufferSize, 0x5A);
  std::vector<unsigned char> copy = std::vector<unsigned char>(kBufferSize);
  Fixture() { BlowfishSetKey(&ctx, kBlowfishDefaultKey); }
  void Memcpy() {
    std::memcpy(copy.data(), buffer.data(), kBufferSize);
    benchmark::DoNotOptimize(copy.data());
  }
};

void Cipher(benchmark::State& state, size_t (*run)(const BlowfishContext*, void*, size_t)) {
  Fixture f;
  kesbench::RunWithRatio(
      state, "time_vs_memcpy",
      [&] {
        run(&f.ctx, f.buffer.data(), kBufferSize);
        benchmark::DoNotOptimize(f.buffer.data());
      },
      [&] { f.Memcpy(); });
  state.SetBytesProcessed(state.iterations() * kBufferSize);
}
BENCHMARK_CAPTURE(Cipher, Encrypt, BlowfishEncrypt);
BENCHMARK_CAPTURE(Cipher, Decrypt, BlowfishDecrypt);

void BM_BlowfishSetKey(benchmark::State& state) {
  BlowfishContext ctx;
  for (auto _ : state) {
    BlowfishSetKey(&ctx, kBlowfishDefaultKey);
    benchmark::DoNotOptimize(ctx.S[3][255]);
  }
}
BENCHMARK(BM_BlowfishSetKey);

}  // namespace
