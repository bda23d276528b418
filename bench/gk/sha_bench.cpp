// SHA-1 and SHA-256 throughput on 64 KiB buffers beside OpenSSL's in the same run.
#include <benchmark/benchmark.h>
#include <openssl/sha.h>

#include <vector>

#include "bench/gk/bench_ratio.h"
#include "gk/sha1.h"
#include "gk/sha256.h"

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

void Ours(benchmark::State& state, void (*ours)(), void (*openssl)()) {
  kesbench::RunWithRatio(state, "time_vs_openssl", ours, openssl);
  state.SetBytesProcessed(state.iterations() * kBufferSize);
}

void OpenSsl(benchmark::State& state, void (*openssl)()) {
  for (auto _ : state) openssl();
  state.SetBytesProcessed(state.iterations() * kBufferSize);
}

BENCHMARK_CAPTURE(Ours, Sha256, OursSha256, OpenSslSha256);
BENCHMARK_CAPTURE(OpenSsl, Sha256, OpenSslSha256);
BENCHMARK_CAPTURE(Ours, Sha1, OursSha1, OpenSslSha1);
BENCHMARK_CAPTURE(OpenSsl, Sha1, OpenSslSha1);

}  // namespace
