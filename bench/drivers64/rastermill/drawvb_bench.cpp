// 10,000 DrawVB calls of one material through the graphics plug-in's draw
// path, beside the same draws issued straight on the Direct3D 11 layer with
// the state bound once. "time_vs_raw_layer" is driver / layer: what the
// driver's draw path (program choice, bound-state checks, counters) adds.
// Each frame clears, draws and reads the back buffer, so the drawing is
// finished inside the frame on both sides.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bench/drivers64/rastermill/headlessdriver.h"
#include "bench/gk/bench_ratio.h"

namespace {

constexpr int kDraws = 10000;

struct ColourVertex {
  float x, y, z;
  uint8_t rgba[4];
};

// The plug-in's driver on a headless window, with one quad's buffer.
struct Scene {
  kesbench::HeadlessDriver driver{"RastermillBench"};
  bool ready = false;
  GKGLVB* vb = nullptr;
  SuperMaterial material;
  GKPrimitive strip;
  std::vector<uint8_t> frame;

  Scene() {
    if (!driver) return;
    // A small quad: the cost measured is the submission, not the filling.
    const ColourVertex quad[4] = {{-0.01f, -0.01f, 0.5f, {255, 128, 0, 255}},
                                  {-0.01f, 0.01f, 0.5f, {255, 128, 0, 255}},
                                  {0.01f, -0.01f, 0.5f, {255, 128, 0, 255}},
                                  {0.01f, 0.01f, 0.5f, {255, 128, 0, 255}}};
    vb = driver->CreateVB(4, sizeof(ColourVertex), 0x42, 0);
    void* out = nullptr;
    if (!vb || !vb->Lock(0, sizeof quad, &out, 0)) return;
    std::memcpy(out, quad, sizeof quad);
    vb->Unlock();
    const Matrix4 identity = Matrix4::Identity();
    driver->SetViewMatrix(&identity);
    driver->SetProjectionMatrix(&identity);
    strip.type = kPrimTriangleStrip;
    strip.count = 4;
    ready = true;
  }
  ~Scene() {
    if (driver && vb) driver->FreeVB(vb);
  }

  void Finish() {
    UINT width = 0, height = 0;
    driver.ReadBack(frame, width, height);
  }

  void DriverFrame() {
    driver->BeginScene();
    driver->Clear(kClearColour | kClearDepth);
    driver->SetMaterial(&material);
    for (int i = 0; i < kDraws; ++i) driver->DrawVB(vb, nullptr, &strip, 1);
    Finish();
  }

  // The draw path has bound everything by now; only the draws are issued.
  void RawFrame() {
    driver->Clear(kClearColour | kClearDepth);
    ID3D11DeviceContext* context = driver->Context();
    for (int i = 0; i < kDraws; ++i) context->DrawInstanced(4, 1, 0, 0);
    Finish();
  }
};

void BM_DrawVB(benchmark::State& state) {
  Scene scene;
  if (!scene.ready) {
    state.SkipWithError("no Direct3D layer device on this machine");
    return;
  }
  scene.DriverFrame();
  if (scene.driver->GetDrawCount() != kDraws) {
    state.SkipWithError("the draw path drew nothing");
    return;
  }
  kesbench::RunWithRatio(
      state, "time_vs_raw_layer", [&] { scene.DriverFrame(); }, [&] { scene.RawFrame(); });
  state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_DrawVB)->Unit(benchmark::kMillisecond);

}  // namespace
