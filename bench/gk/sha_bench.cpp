// SHA-1 and SHA-256 throughput on 64 KiB buffers beside OpenSSL's in the same
// run (time_vs_openssl), and in processor cycles per byte. There is no cycle
// counter to read here: a calibration loop of dependent additions, one cycle
// each, is timed in the same run and gives the length of a cycle. Ours is
// what Sha1Update and Sha256Update use (the SHA instructions where the
// processor has them: sha_instructions = 1); Portable the portable block
// function alone.
#include <benchmark/benchmark.h>
#include <openssl/sha.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "bench/gk/bench_ratio.h"
#include "gk/sha1.h"
#include "gk/sha256.h"
#include "gk/shablocks.h"

namespace {

constexpr size_t kBufferSize = 64 * 1024;

const std::vector<unsigned char>& Buffer() {
  static const std::vector<unsigned char> buffer = [] {
    std::vector<unsigned char> b(kBufferSize);
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<unsigned char>(i * 131 + 7);
    return b;
  }();
  return buffer;
}

void OursSha256() {
  Sha256Context ctx;
  Sha256Init(&ctx);
  Sha256Update(&ctx, Buffer().data(), Buffer().size());
  uint8_t d[kSha256DigestSize];
  Sha256Final(&ctx, d);
  benchmark::DoNotOptimize(d);
}

void OpenSslSha256() {
  unsigned char d[SHA256_DIGEST_LENGTH];
  SHA256(Buffer().data(), Buffer().size(), d);
  benchmark::DoNotOptimize(d);
}

void OursSha1() {
  Sha1Context ctx;
  Sha1Init(&ctx);
  Sha1Update(&ctx, Buffer().data(), Buffer().size());
  uint8_t d[kSha1DigestSize];
  Sha1Final(d, &ctx);
  benchmark::DoNotOptimize(d);
}

void OpenSslSha1() {
  unsigned char d[SHA_DIGEST_LENGTH];
  SHA1(Buffer().data(), Buffer().size(), d);
  benchmark::DoNotOptimize(d);
}

// Seconds per processor cycle: the best of several timings of a chain of
// dependent additions, which the processor runs at one per cycle.
double SecondsPerCycle() {
  static const double seconds = [] {
    using Clock = std::chrono::steady_clock;
    constexpr uint64_t kSteps = 1 << 22;  // 8 additions each
    double best = 1e30;
    for (int run = 0; run < 20; ++run) {
      uint64_t x = 0;
      auto t0 = Clock::now();
      for (uint64_t i = 0; i < kSteps; ++i) {
        asm volatile(
            "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\t"
            "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0"
            : "+r"(x));
      }
      best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
      benchmark::DoNotOptimize(x);
    }
    return best / (8.0 * kSteps);
  }();
  return seconds;
}

// Times fn alone, best of the batches the benchmark ran, in cycles per byte.
template <typename Fn>
double CyclesPerByte(benchmark::IterationCount iterations, Fn fn) {
  using Clock = std::chrono::steady_clock;
  double best = 1e30;
  const benchmark::IterationCount batch = std::max<benchmark::IterationCount>(1, iterations / 8);
  for (int b = 0; b < 8; ++b) {
    auto t0 = Clock::now();
    for (benchmark::IterationCount i = 0; i < batch; ++i) fn();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count() / static_cast<double>(batch));
  }
  return best / SecondsPerCycle() / static_cast<double>(kBufferSize);
}

// The portable block functions alone, on every machine: the whole buffer's blocks.
void PortableSha1() {
  uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  Sha1BlocksPortable(h, Buffer().data(), kBufferSize / 64);
  benchmark::DoNotOptimize(h);
}

void PortableSha256() {
  uint32_t h[8] = {0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A, 0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19};
  Sha256BlocksPortable(h, Buffer().data(), kBufferSize / 64);
  benchmark::DoNotOptimize(h);
}

void Ours(benchmark::State& state, void (*ours)(), void (*openssl)()) {
  kesbench::RunWithRatio(state, "time_vs_openssl", ours, openssl);
  state.counters["cycles_per_byte"] = CyclesPerByte(state.iterations(), ours);
  state.counters["openssl_cycles_per_byte"] = CyclesPerByte(state.iterations(), openssl);
  state.counters["sha_instructions"] = ShaInstructionsAvailable() ? 1 : 0;
  state.SetBytesProcessed(state.iterations() * kBufferSize);
}

void OpenSsl(benchmark::State& state, void (*openssl)()) {
  for (auto _ : state) openssl();
  state.SetBytesProcessed(state.iterations() * kBufferSize);
}

BENCHMARK_CAPTURE(Ours, Sha256, OursSha256, OpenSslSha256);
BENCHMARK_CAPTURE(Ours, Sha256Portable, PortableSha256, OpenSslSha256);
BENCHMARK_CAPTURE(OpenSsl, Sha256, OpenSslSha256);
BENCHMARK_CAPTURE(Ours, Sha1, OursSha1, OpenSslSha1);
BENCHMARK_CAPTURE(Ours, Sha1Portable, PortableSha1, OpenSslSha1);
BENCHMARK_CAPTURE(OpenSsl, Sha1, OpenSslSha1);

}  // namespace
