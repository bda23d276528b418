// A frame of small immediate draws recorded into the proxy and replayed on
// the graphics plug-in (a window of the headless back end, drawn by the
// Direct3D 11 layer over OpenGL), beside the same frame called on the
// plug-in directly. "time_vs_direct" is proxy / direct: what recording and
// replaying cost a frame where the driver's own work is real. Frames
// alternate between the two, on process CPU time (the software rasteriser
// draws on threads of its own).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "bench/drivers64/rastermill/headlessdriver.h"
#include "bench/gk/bench_ratio.h"
#include "gk/supervisor/gkgl_proxy.h"
#include "gk/supervisor/supermat.h"

namespace {

constexpr int kDraws = 1000;

struct ProxyScene {
  kesbench::HeadlessDriver driver{"RastermillProxyBench"};
  GKGL_Proxy proxy;
  SuperMaterial material;
  GKPrimitive quad;
  float positions[12] = {-0.5f, -0.5f, 0.5f, 0.5f, -0.5f, 0.5f, -0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
  float colours[16] = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1};
  uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
  std::vector<uint8_t> picture;

  ProxyScene() {
    if (!driver) return;
    const Matrix4 identity = Matrix4::Identity();
    driver->SelectMatrixStack(-1);
    driver->LoadIdentity();
    driver->SetViewMatrix(&identity);
    driver->SetProjectionMatrix(&identity);
    quad.material = &material;
    quad.type = kPrimIndexedTriangleList;
    quad.count = 4;
    quad.positions = positions;
    quad.colours = colours;
    quad.indexCount = 6;
    quad.indices = indices;
    proxy.SetRealDriver(driver.get());
    proxy.ResetState();
    proxy.Bind(driver.get());
    proxy.ReadDriverState(driver.get(), true);
  }
  ~ProxyScene() {
    if (driver) proxy.LeaveRecordLock();
  }

  // The frame up to its end, without presenting: the picture is read from
  // the back buffer, which a present would hand on.
  static void Draw(GKGL& gl, GKPrimitive& quad, SuperMaterial& material) {
    gl.BeginScene();
    gl.Clear(kClearColour | kClearDepth);
    gl.SetMaterial(&material);
    for (int i = 0; i < kDraws; ++i) gl.DrawPrimitive(&quad, 1);
    gl.EndScene();
  }
  void Read() {
    UINT width = 0, height = 0;
    driver.ReadBack(picture, width, height);
    benchmark::DoNotOptimize(picture.data());
  }
  // Through the proxy: recorded, handed over by the flush and replayed on
  // this same thread, as the window's thread does.
  void ProxyFrame() {
    Draw(proxy, quad, material);
    proxy.Flush();
    proxy.ProcessCommands();
    Read();
  }
  void DirectFrame() {
    Draw(*driver.get(), quad, material);
    Read();
  }
};

void BM_ProxyOverPlugin(benchmark::State& state) {
  ProxyScene scene;
  if (!scene.driver) {
    state.SkipWithError("no Direct3D layer device on this machine");
    return;
  }
  // Both ways draw every quad (the driver counts a frame's draws from its
  // start) and the same picture, and not an empty one.
  scene.ProxyFrame();
  const int32_t proxyDraws = scene.driver->GetDrawCount();
  const std::vector<uint8_t> throughProxy = scene.picture;
  scene.DirectFrame();
  const int32_t directDraws = scene.driver->GetDrawCount();
  if (proxyDraws != kDraws || directDraws != kDraws) {
    const std::string why = "a frame did not reach the driver with every draw: " + std::to_string(proxyDraws) +
                            " and " + std::to_string(directDraws) + " draws";
    state.SkipWithError(why.c_str());
    return;
  }
  if (throughProxy != scene.picture ||
      std::all_of(throughProxy.begin(), throughProxy.end(), [&](uint8_t b) { return b == throughProxy[0]; })) {
    state.SkipWithError("the proxy's replay and the direct calls drew different pictures");
    return;
  }
  const double ratio = kesbench::AlternateCallsOnProcessCpu(
      state, [&] { scene.ProxyFrame(); }, [&] { scene.DirectFrame(); });
  if (ratio > 0) state.counters["time_vs_direct"] = ratio;
  state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_ProxyOverPlugin)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
