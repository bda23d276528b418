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
#include <cstdint>
#include <iterator>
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

// Each writes its digest (at most 32 bytes) to d.
void OursSha256(uint8_t* d) {
  Sha256Context ctx;
  Sha256Init(&ctx);
  Sha256Update(&ctx, Buffer().data(), Buffer().size());
  Sha256Final(&ctx, d);
  benchmark::DoNotOptimize(d);
}

void OpenSslSha256(uint8_t* d) {
  SHA256(Buffer().data(), Buffer().size(), d);
  benchmark::DoNotOptimize(d);
}

void OursSha1(uint8_t* d) {
  Sha1Context ctx;
  Sha1Init(&ctx);
  Sha1Update(&ctx, Buffer().data(), Buffer().size());
  Sha1Final(d, &ctx);
  benchmark::DoNotOptimize(d);
}

void OpenSslSha1(uint8_t* d) {
  SHA1(Buffer().data(), Buffer().size(), d);
  benchmark::DoNotOptimize(d);
}

// Seconds per processor cycle: the best of several timings of a chain of
// dependent additions, which the processor runs at one per cycle.
double SecondsPerCycle() {
  static const double seconds = [] {
    constexpr uint64_t kSteps = 1 << 22;  // 8 additions each
    double best = 1e30;
    for (int run = 0; run < 20; ++run) {
      uint64_t x = 0;
      const double t0 = kesbench::ThreadCpuSeconds();
      for (uint64_t i = 0; i < kSteps; ++i) {
        asm volatile(
            "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\t"
            "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0"
            : "+r"(x));
      }
      best = std::min(best, kesbench::ThreadCpuSeconds() - t0);
      benchmark::DoNotOptimize(x);
    }
    return best / (8.0 * kSteps);
  }();
  return seconds;
}

// Times fn alone, best of the batches the benchmark ran, in cycles per byte.
template <typename Fn>
double CyclesPerByte(benchmark::IterationCount iterations, Fn fn) {
  double best = 1e30;
  const benchmark::IterationCount batch = std::max<benchmark::IterationCount>(1, iterations / 8);
  for (int b = 0; b < 8; ++b) {
    const double t0 = kesbench::ThreadCpuSeconds();
    for (benchmark::IterationCount i = 0; i < batch; ++i) fn();
    best = std::min(best, (kesbench::ThreadCpuSeconds() - t0) / static_cast<double>(batch));
  }
  return best / SecondsPerCycle() / static_cast<double>(kBufferSize);
}

// The portable block functions alone, on every machine: the whole buffer's
// blocks. The buffer's length is a whole number of blocks, so with the
// padding block the state is the digest of the buffer.
template <size_t kWords>
void PortableDigest(void (*blocks)(uint32_t*, const uint8_t*, size_t), const uint32_t (&start)[kWords], uint8_t* d) {
  uint32_t h[kWords];
  std::copy(std::begin(start), std::end(start), h);
  blocks(h, Buffer().data(), kBufferSize / 64);
  uint8_t pad[64] = {0x80};
  const uint64_t bits = uint64_t{kBufferSize} * 8;
  for (int i = 0; i < 8; ++i) pad[63 - i] = static_cast<uint8_t>(bits >> (8 * i));
  blocks(h, pad, 1);
  for (size_t i = 0; i < kWords; ++i)
    for (int k = 0; k < 4; ++k) d[4 * i + k] = static_cast<uint8_t>(h[i] >> (24 - 8 * k));
  benchmark::DoNotOptimize(d);
}

void PortableSha1(uint8_t* d) {
  static constexpr uint32_t kStart[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  PortableDigest(Sha1BlocksPortable, kStart, d);
}

void PortableSha256(uint8_t* d) {
  static constexpr uint32_t kStart[8] = {0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A,
                                         0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19};
  PortableDigest(Sha256BlocksPortable, kStart, d);
}

using DigestFn = void (*)(uint8_t*);

void Ours(benchmark::State& state, DigestFn ours, DigestFn openssl) {
  // The answer first: the same digest as OpenSSL's.
  uint8_t a[32] = {}, b[32] = {};
  ours(a);
  openssl(b);
  if (!std::equal(std::begin(a), std::end(a), std::begin(b))) {
    state.SkipWithError("the digest differs from OpenSSL's");
    return;
  }
  uint8_t d[32];
  auto oursCall = [&] { ours(d); };
  auto opensslCall = [&] { openssl(d); };
  kesbench::RunWithRatio(state, "time_vs_openssl", oursCall, opensslCall);
  state.counters["cycles_per_byte"] = CyclesPerByte(state.iterations(), oursCall);
  state.counters["openssl_cycles_per_byte"] = CyclesPerByte(state.iterations(), opensslCall);
  state.counters["sha_instructions"] = ShaInstructionsAvailable() ? 1 : 0;
  state.SetBytesProcessed(state.iterations() * kBufferSize);
}

void OpenSsl(benchmark::State& state, DigestFn openssl) {
  uint8_t d[32];
  for (auto _ : state) openssl(d);
  state.SetBytesProcessed(state.iterations() * kBufferSize);
}

BENCHMARK_CAPTURE(Ours, Sha256, OursSha256, OpenSslSha256);
BENCHMARK_CAPTURE(Ours, Sha256Portable, PortableSha256, OpenSslSha256);
BENCHMARK_CAPTURE(OpenSsl, Sha256, OpenSslSha256);
BENCHMARK_CAPTURE(Ours, Sha1, OursSha1, OpenSslSha1);
BENCHMARK_CAPTURE(Ours, Sha1Portable, PortableSha1, OpenSslSha1);
BENCHMARK_CAPTURE(OpenSsl, Sha1, OpenSslSha1);

}  // namespace
