// 4000 world sprites a frame through the graphics plug-in's DrawPrimitive,
// beside the same quads drawn raw on the Direct3D 11 layer: written once a
// frame into one dynamic buffer through a discarding map and drawn with the
// plug-in's quad indices, 512 quads a draw. "time_vs_raw_layer" is driver /
// layer: what expanding, culling and batching the sprites on the CPU adds.
// Each frame clears, draws and reads the back buffer, so the drawing is
// finished inside the frame on both sides; frames alternate between the two.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/gk/bench_ratio.h"
#include "drivers64/rastermill/cdirectx.h"
#include "drivers64/rastermill/primvertex.h"
#include "platform/d3d11/testhooks.h"
#include "platform/headless.h"
#include "platform/window.h"

namespace {

constexpr int kAcross = 80;
constexpr int kDown = 50;
constexpr int kSprites = kAcross * kDown;  // 4000
constexpr float kSize = 0.02f;
constexpr UINT kQuadsPerDraw = 512;  // what the plug-in's quad indices hold

using rastermill::ColourTexVertex;

// A driver with a mode set on a window of the headless back end, the
// sprites on a grid over the whole screen, and the layer's own buffer.
struct Scene {
  std::shared_ptr<plat::HeadlessBackend> backend = plat::UseHeadlessBackend();
  plat::WindowHandle window = 0;
  std::unique_ptr<rastermill::CDirectX> driver;
  SuperMaterial material;
  GKPrimitive sprites;
  std::vector<float> positions, colours;
  std::vector<ColourTexVertex> quads;  // the same quads, made once
  ID3D11Buffer* raw = nullptr;
  std::vector<uint8_t> frame;

  Scene() {
    plat::RegisterWindowClass({"RastermillSpriteBench", &plat::DefaultWindowProc, 0});
    window = plat::CreateWindow("RastermillSpriteBench", "bench", plat::WS_OVERLAPPEDWINDOW | plat::WS_VISIBLE, 0, 0,
                                640, 480);
    driver = std::make_unique<rastermill::CDirectX>(window);
    if (!driver->IsValid() || !driver->SetMode(0, "bench")) {
      driver.reset();
      return;
    }
    const Matrix4 identity = Matrix4::Identity();
    driver->SelectMatrixStack(-1);
    driver->LoadIdentity();
    driver->SetViewMatrix(&identity);
    driver->SetProjectionMatrix(&identity);
    MakeSprites();
    D3D11_BUFFER_DESC desc{};
    desc.ByteWidth = static_cast<UINT>(quads.size() * sizeof(ColourTexVertex));
    desc.Usage = D3D11_USAGE_DYNAMIC;
    desc.BindFlags = D3D11_BIND_VERTEX_BUFFER;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
    if (FAILED(driver->Device()->CreateBuffer(&desc, nullptr, &raw)) || !raw) driver.reset();
  }
  ~Scene() {
    if (raw) raw->Release();
    driver.reset();
    if (window) plat::DestroyWindow(window);
    plat::UnregisterWindowClass("RastermillSpriteBench");
  }

  // Sprites of one size with colours of their own; with identity transforms
  // the camera's right is +x and its up +y, so each quad is the centre
  // less and plus half the size along both.
  void MakeSprites() {
    for (int i = 0; i < kSprites; ++i) {
      const float x = -0.98f + 1.96f * static_cast<float>(i % kAcross) / (kAcross - 1);
      const float y = -0.98f + 1.96f * static_cast<float>(i / kAcross) / (kDown - 1);
      positions.insert(positions.end(), {x, y, 0.5f});
      colours.insert(colours.end(), {static_cast<float>(i % 7) / 6, static_cast<float>(i % 5) / 4, 0.5f, 1});
    }
    sprites.type = kPrimSprites;
    sprites.count = kSprites;
    sprites.positions = positions.data();
    sprites.colours = colours.data();
    sprites.spriteSize = kSize;
    const float h = kSize * 0.5f;
    for (int i = 0; i < kSprites; ++i) {
      const float* c = &positions[3 * i];
      const uint32_t colour = rastermill::PackColour(&colours[4 * i]);
      const float corners[4][2] = {{-h, -h}, {-h, h}, {h, h}, {h, -h}};
      const float uv[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
      for (int k = 0; k < 4; ++k)
        quads.push_back({c[0] + corners[k][0], c[1] + corners[k][1], c[2], colour, uv[k][0], uv[k][1]});
    }
  }

  void Finish() {
    UINT width = 0, height = 0;
    kd3d11::ReadBackBuffer(driver->SwapChain(), frame, width, height);
    benchmark::DoNotOptimize(frame.data());
  }

  void DriverFrame() {
    driver->BeginScene();
    driver->Clear(kClearColour | kClearDepth);
    driver->SetMaterial(&material);
    driver->DrawPrimitive(&sprites, 1);
    Finish();
  }

  // The driver's frame has bound the program, layout, topology and quad
  // indices; only the vertices and the draws are the layer's here. The
  // driver's ring goes back in place afterwards, where its bound-state
  // cache expects it.
  void RawFrame() {
    driver->Clear(kClearColour | kClearDepth);
    ID3D11DeviceContext* context = driver->Context();
    D3D11_MAPPED_SUBRESOURCE mapped{};
    if (SUCCEEDED(context->Map(raw, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped))) {
      std::memcpy(mapped.pData, quads.data(), quads.size() * sizeof(ColourTexVertex));
      context->Unmap(raw, 0);
    }
    UINT stride = sizeof(ColourTexVertex), offset = 0;
    context->IASetVertexBuffers(0, 1, &raw, &stride, &offset);
    for (UINT first = 0; first < static_cast<UINT>(kSprites); first += kQuadsPerDraw) {
      const UINT n = std::min(kQuadsPerDraw, kSprites - first);
      context->DrawIndexedInstanced(6 * n, 1, 0, static_cast<INT>(4 * first), 0);
    }
    Finish();
    ID3D11Buffer* ring = driver->VertexRing(1).Buffer();
    context->IASetVertexBuffers(0, 1, &ring, &stride, &offset);
  }
};

void BM_WorldSprites(benchmark::State& state) {
  Scene scene;
  if (!scene.driver) {
    state.SkipWithError("no Direct3D layer device on this machine");
    return;
  }
  // Both sides draw the same picture, and not an empty one.
  const int32_t draws = scene.driver->GetDrawCount();
  scene.DriverFrame();
  const std::vector<uint8_t> ours = scene.frame;
  if (scene.driver->GetDrawCount() - draws != (kSprites + kQuadsPerDraw - 1) / kQuadsPerDraw) {
    state.SkipWithError("the driver did not draw the sprites in batches of the quad indices");
    return;
  }
  scene.RawFrame();
  if (ours != scene.frame || std::all_of(ours.begin(), ours.end(), [&](uint8_t b) { return b == ours[0]; })) {
    state.SkipWithError("the driver and the layer drew different pictures");
    return;
  }
  // Frames alternate between the two, so that a change in the machine's
  // load falls on both alike; the reported time is ours. Times are
  // the process's CPU time: the software rasteriser draws on threads of its
  // own, which the calling thread's time would miss.
  const double ratio = kesbench::AlternateCallsOnProcessCpu(
      state, [&] { scene.DriverFrame(); }, [&] { scene.RawFrame(); });
  if (ratio > 0) state.counters["time_vs_raw_layer"] = ratio;
  state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(BM_WorldSprites)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
