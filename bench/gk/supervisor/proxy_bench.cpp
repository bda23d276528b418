// A frame of 10,000 small immediate draws recorded into the proxy and
// replayed on a RecordingGKGL, beside the same frame called on a
// RecordingGKGL directly. "time_vs_reference" is proxy / direct: what
// recording and replaying add to the driver's own work.
#include <benchmark/benchmark.h>

#include "bench/gk/bench_ratio.h"
#include "gk/supervisor/gkgl_proxy.h"
#include "gk/supervisor/supermat.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"

namespace {

constexpr int kDraws = 10000;

void Frame(GKGL& gl, GKPrimitive& quad) {
  gl.BeginScene();
  gl.Clear(kClearColour | kClearDepth);
  for (int i = 0; i < kDraws; ++i) gl.DrawPrimitive(&quad, 0);
  gl.EndScene();
  gl.Present();
}

void RecordAndReplayFrame(benchmark::State& state) {
  static float positions[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
  static float texcoords[8] = {0, 0, 1, 0, 0, 1, 1, 1};
  static uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
  SuperMaterial material;
  GKPrimitive quad;
  quad.material = &material;
  quad.type = kPrimIndexedTriangleList;
  quad.count = 4;
  quad.positions = positions;
  quad.texcoords = texcoords;
  quad.indexCount = 6;
  quad.indices = indices;

  kestest::RecordingGKGL replayed, direct;
  GKGL_Proxy proxy;
  proxy.SetRealDriver(&replayed);
  proxy.ResetState();
  proxy.Bind(&replayed);
  proxy.ReadDriverState(&replayed, false);
  proxy.SetMaterial(&material);
  direct.SetMaterial(&material);

  auto ours = [&] {
    Frame(proxy, quad);  // ends with the buffer handed over
    proxy.ProcessCommands();
    replayed.ClearCalls();
  };
  auto reference = [&] {
    Frame(direct, quad);
    direct.ClearCalls();
  };
  kesbench::RunWithRatio(state, "time_vs_reference", ours, reference);
  state.SetItemsProcessed(state.iterations() * kDraws);
  proxy.LeaveRecordLock();
}
BENCHMARK(RecordAndReplayFrame)->Unit(benchmark::kMillisecond);

}  // namespace
