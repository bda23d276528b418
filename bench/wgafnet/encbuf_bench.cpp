// Coding a typical object update (time, position, velocity, orientation,
// angular velocity and a few bytes), beside a plain copy of the same payload.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "bench/gk/bench_ratio.h"
#include "wgafnet/encbuf.h"

namespace {

struct Update {
  uint32_t time;
  float position[3], velocity[3], orientation[4], spin[3];
  uint8_t extra[3];
};

const Update kUpdate = {
    123456789u, {1520.25f, -88.5f, 40211.0f}, {12.5f, -0.25f, 3.0f}, {0.1f, 0.7f, -0.1f, 0.7f}, {0.0f, 0.02f, 0.0f},
    {7, 0, 200}};

void Encode(EncodeBuffer& eb, const Update& u) {
  eb.StartWrite();
  eb.PutInt(u.time, 16);
  for (float f : u.position) eb.PutFloat(f, 22);
  for (float f : u.velocity) eb.PutFloat(f, 24);
  eb.PutFloat4(u.orientation[0], u.orientation[1], u.orientation[2], u.orientation[3], 19);
  for (float f : u.spin) eb.PutFloat(f, 26);
  for (uint8_t b : u.extra) eb.PutByte(b, 0);
  eb.FinishWrite();
}

void Decode(EncodeBuffer& eb, Update& u) {
  eb.StartRead();
  eb.GetInt(u.time, 16);
  for (float& f : u.position) f = eb.GetFloat(22);
  for (float& f : u.velocity) f = eb.GetFloat(24);
  for (float& f : u.orientation) f = eb.GetFloat(19);
  for (float& f : u.spin) f = eb.GetFloat(26);
  for (uint8_t& b : u.extra) eb.GetByte(b, 0);
}

void CopyPayload(uint8_t* out, const Update& u) {
  std::memcpy(out, &u, sizeof u);
  benchmark::DoNotOptimize(out);
  benchmark::ClobberMemory();
}

void BM_EncodeObjectUpdate(benchmark::State& state) {
  uint8_t storage[192];
  uint8_t copy[sizeof(Update)];
  EncodeBuffer eb(storage, sizeof storage);
  kesbench::RunWithRatio(
      state, "vs_memcpy",
      [&] {
        Encode(eb, kUpdate);
        benchmark::DoNotOptimize(storage);
        benchmark::ClobberMemory();
      },
      [&] { CopyPayload(copy, kUpdate); });
  state.SetItemsProcessed(state.iterations());  // messages per second
  state.counters["bits"] = eb.BitLength();
}
BENCHMARK(BM_EncodeObjectUpdate);

void BM_DecodeObjectUpdate(benchmark::State& state) {
  uint8_t storage[192];
  uint8_t copy[sizeof(Update)];
  EncodeBuffer eb(storage, sizeof storage);
  Encode(eb, kUpdate);
  Update out{};
  kesbench::RunWithRatio(
      state, "vs_memcpy",
      [&] {
        Decode(eb, out);
        benchmark::DoNotOptimize(out);
      },
      [&] { CopyPayload(copy, kUpdate); });
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeObjectUpdate);

void BM_MemcpyObjectUpdate(benchmark::State& state) {
  uint8_t copy[sizeof(Update)];
  for (auto _ : state) CopyPayload(copy, kUpdate);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MemcpyObjectUpdate);

}  // namespace
