// The process's memory over 40 CloseDisplay / SetMode cycles of the graphics
// plug-in, beside the same cycles with the C library's free heap handed back
// to the system after each CloseDisplay (malloc_trim), and beside 40 cycles
// of a bare Direct3D 11 layer device that compiles as many shaders as a
// SetMode does and draws one frame. Each side's first cycle is its warm-up;
// what the later cycles add on top is reported:
//   *_rss_growth_MB:   resident memory after cycle 40 less after cycle 1;
//   *_inuse_growth_MB: malloc's bytes in use (arena and mapped blocks), the
//                      same way: memory the program or the GL driver still
//                      holds, as opposed to freed heap the C library keeps
//                      (resident once its pages have been used);
//   *_ms_per_cycle:    CPU time of a cycle;
//   shaders:           vertex and pixel shaders a SetMode makes.
// The sides run one after another in one process.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/gk/bench_ratio.h"
#include "drivers64/rastermill/cdirectx.h"
#include "drivers64/rastermill/comref.h"
#include "platform/d3d11/d3d11.h"
#include "platform/d3d11/testhooks.h"
#include "platform/headless.h"
#include "platform/window.h"
#include "tools/bundlewriter.h"

namespace {

constexpr int kCycles = 40;

double ResidentMB() {
  unsigned long long size = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%llu %llu", &size, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

double HeapMB() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks + m.hblkhd) / (1 << 20);
}

struct Growth {
  double rss = 0, heap = 0, msPerCycle = 0;
};

// Runs the cycles; cycle(i) answers false when a cycle failed.
template <class Cycle>
bool Measure(Cycle cycle, Growth& out) {
  if (!cycle(0)) return false;
  const double rss = ResidentMB(), heap = HeapMB(), t0 = kesbench::ProcessCpuSeconds();
  for (int i = 1; i < kCycles; ++i)
    if (!cycle(i)) return false;
  out.msPerCycle = (kesbench::ProcessCpuSeconds() - t0) * 1e3 / (kCycles - 1);
  out.rss = ResidentMB() - rss;
  out.heap = HeapMB() - heap;
  return true;
}

// One cycle of the bare layer: a device, `programs` vertex and pixel shader
// pairs of distinct sources compiled, a target cleared and drawn into with
// the last pair, all released again.
bool LayerCycle(int cycle, int programs) {
  using rastermill::ComRef;
  ComRef<ID3D11Device> device;
  ComRef<ID3D11DeviceContext> context;
  const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
  if (D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &level, 1, D3D11_SDK_VERSION, device.Out(),
                        nullptr, context.Out()) != S_OK)
    return false;
  std::vector<ComRef<ID3D11VertexShader>> vs(static_cast<size_t>(programs));
  std::vector<ComRef<ID3D11PixelShader>> ps(static_cast<size_t>(programs));
  for (int i = 0; i < programs; ++i) {
    // Sources differ by program and cycle, as nothing may come from a cache.
    const std::string k = std::to_string(cycle * 1000 + i);
    shaderbundle::Section s;
    s.source = "#version 450\nin vec2 a_POSITION;\nvoid main() { gl_Position = vec4(a_POSITION * " + k +
               ".0 * 1e-6, 0.5, 1.0); }\n";
    s.inputs = {{"POSITION", 0}};
    const std::string vsc = shaderbundle::BuildContainer(s);
    s = {};
    s.stage = shaderbundle::Stage::kPixel;
    s.source = "#version 450\nlayout(location = 0) out vec4 o_TARGET;\nvoid main() { o_TARGET = vec4(" + k +
               ".0 * 1e-6, 0.5, 0.25, 1.0); }\n";
    const std::string psc = shaderbundle::BuildContainer(s);
    if (device->CreateVertexShader(vsc.data(), vsc.size(), nullptr, vs[static_cast<size_t>(i)].Out()) != S_OK ||
        device->CreatePixelShader(psc.data(), psc.size(), nullptr, ps[static_cast<size_t>(i)].Out()) != S_OK)
      return false;
  }
  ComRef<ID3D11Texture2D> target;
  ComRef<ID3D11RenderTargetView> rtv;
  D3D11_TEXTURE2D_DESC td{
      640, 480, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET, 0, 0};
  if (device->CreateTexture2D(&td, nullptr, target.Out()) != S_OK ||
      device->CreateRenderTargetView(target.Get(), nullptr, rtv.Out()) != S_OK)
    return false;
  ID3D11RenderTargetView* targets[] = {rtv.Get()};
  context->OMSetRenderTargets(1, targets, nullptr);
  const FLOAT black[4] = {0, 0, 0, 1};
  context->ClearRenderTargetView(rtv.Get(), black);
  const D3D11_VIEWPORT vp{0, 0, 640, 480, 0, 1};
  context->RSSetViewports(1, &vp);
  context->VSSetShader(vs.back().Get(), nullptr, 0);
  context->PSSetShader(ps.back().Get(), nullptr, 0);
  context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
  context->DrawInstanced(3, 1, 0, 0);
  context->Flush();
  return true;
}

void BM_DisplayCycles(benchmark::State& state) {
  std::shared_ptr<plat::HeadlessBackend> backend = plat::UseHeadlessBackend();
  plat::RegisterWindowClass({"RastermillCycles", &plat::DefaultWindowProc, 0});
  const plat::WindowHandle window =
      plat::CreateWindow("RastermillCycles", "cycles", plat::WS_OVERLAPPEDWINDOW | plat::WS_VISIBLE, 0, 0, 640, 480);
  auto driver = std::make_unique<rastermill::CDirectX>(window);
  Growth plugin, trimmed, layer;
  int shaders = 0;
  bool ok = driver->IsValid();
  // The answer first: every SetMode gives a device that clears and
  // presents a frame. The first counts the shaders it makes.
  auto pluginCycle = [&](int cycle, bool trim) {
    if (cycle > 0) {
      driver->CloseDisplay();
      if (trim) malloc_trim(0);
    }
    const bool counting = cycle == 0 && shaders == 0;
    if (counting) {
      kd3d11::ClearTrace();
      kd3d11::EnableTrace(true);
    }
    if (!driver->SetMode(0, "cycles")) return false;
    if (counting) {
      shaders = static_cast<int>(kd3d11::TraceCount("CreateVertexShader") + kd3d11::TraceCount("CreatePixelShader"));
      kd3d11::EnableTrace(false);
      kd3d11::ClearTrace();
    }
    driver->BeginScene();
    driver->Clear(kClearColour | kClearDepth);
    driver->EndScene();
    return driver->Present() != 0;
  };
  for (auto _ : state) {
    if (!ok) break;
    ok = Measure([&](int cycle) { return pluginCycle(cycle, false); }, plugin);
    driver->CloseDisplay();
    malloc_trim(0);
    if (ok) ok = Measure([&](int cycle) { return pluginCycle(cycle, true); }, trimmed);
    driver->CloseDisplay();
    malloc_trim(0);
    if (ok) ok = Measure([&](int cycle) { return LayerCycle(cycle, shaders / 2); }, layer);
  }
  driver.reset();
  plat::DestroyWindow(window);
  plat::UnregisterWindowClass("RastermillCycles");
  if (!ok || shaders < 2) {
    state.SkipWithError("a cycle failed (no Direct3D layer device on this machine?)");
    return;
  }
  const std::pair<const char*, const Growth*> sides[] = {{"plugin", &plugin}, {"trimmed", &trimmed}, {"layer", &layer}};
  for (const auto& [name, g] : sides) {
    state.counters[std::string(name) + "_rss_growth_MB"] = g->rss;
    state.counters[std::string(name) + "_inuse_growth_MB"] = g->heap;
    state.counters[std::string(name) + "_ms_per_cycle"] = g->msPerCycle;
  }
  state.counters["shaders"] = shaders;
}
BENCHMARK(BM_DisplayCycles)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
