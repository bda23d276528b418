// A screen of text (60 lines of 100 characters in the tests' bitmap font)
// drawn through DrawDialogs on the graphics plug-in, beside the same glyph
// batches issued to the driver directly (material, triangles, no widget
// tree, no layout). "time_vs_direct_batches" is ours / direct on the
// calling thread's CPU time: what the window tree and the rebuild checks
// add (goal: at most 1.1), and with every text changed each frame what
// laying the text out again adds (goal: at most 2). Frames alternate
// between the two sides; each clears, draws and reads the back buffer.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "drivers64/rastermill/cdirectx.h"
#include "gk/supervisor/supervisor.h"
#include "gk/vfs.h"
#include "gk/widgets/ctextdraw.h"
#include "gk/widgets/dialoglists.h"
#include "gk/widgets/gdialog.h"
#include "platform/d3d11/testhooks.h"
#include "platform/headless.h"
#include "platform/window.h"
#include "tools/makefont/fontcells.h"
#include "tools/makefont/testfont.h"

namespace {

constexpr int kLines = 60;
constexpr int kColumns = 100;

double ThreadSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// A line of printable characters that differs with the line and the set.
std::string LineText(int line, int set) {
  std::string s;
  for (int i = 0; i < kColumns; ++i) s.push_back(static_cast<char>(33 + (line * 7 + i * 3 + set * 11) % 94));
  return s;
}

struct Scene {
  std::shared_ptr<plat::HeadlessBackend> backend = plat::UseHeadlessBackend();
  plat::WindowHandle window = 0;
  std::unique_ptr<rastermill::CDirectX> driver;
  std::unique_ptr<Supervisor> supervisor;
  std::unique_ptr<GDialog> dialog;
  std::vector<std::unique_ptr<CTextDraw>> texts;
  std::vector<std::string> names;
  std::vector<uint8_t> frame;

  Scene() {
    plat::RegisterWindowClass({"TextBench", &plat::DefaultWindowProc, 0});
    window = plat::CreateWindow("TextBench", "bench", plat::WS_OVERLAPPEDWINDOW | plat::WS_VISIBLE, 0, 0, 640, 480);
    driver = std::make_unique<rastermill::CDirectX>(window);
    if (!driver->IsValid() || !driver->SetMode(0, "bench")) {
      driver.reset();
      return;
    }
    supervisor = std::make_unique<Supervisor>();
    supervisor->SetGraphicsDriver(driver.get());
    g_supervisor = supervisor.get();
    const fontmaker::FontFiles files = fontmaker::TestFontFiles();
    names.push_back(fontmaker::DescriptionName("default"));
    VfsAddMemoryFile(names.back().c_str(), files.description.data(), files.description.size());
    for (size_t i = 0; i < files.pages.size(); ++i) {
      names.push_back(fontmaker::PageName("default", i));
      VfsAddMemoryFile(names.back().c_str(), files.pages[i].data(), files.pages[i].size());
    }
    CreateDialogLists();
    dialog = std::make_unique<GDialog>(nullptr, nullptr);
    dialog->SetPosition(0, 0);
    dialog->SetSize(1920, 1080);
    dialog->Show(true);
    for (int line = 0; line < kLines; ++line) {
      auto text = std::make_unique<CTextDraw>(nullptr, dialog.get());
      text->SetPosition(4, static_cast<float>(16 * line));
      text->SetText(LineText(line, 0).c_str());
      texts.push_back(std::move(text));
    }
    AddDialog(dialog.get(), 1);
  }
  ~Scene() {
    texts.clear();
    if (dialog) UnlistDialog(dialog.get());
    dialog.reset();
    DestroyDialogLists();
    FreeFontCache();
    for (const std::string& name : names) VfsRemoveFile(name.c_str());
    if (supervisor) supervisor->SetGraphicsDriver(nullptr);
    supervisor.reset();
    g_supervisor = nullptr;
    driver.reset();
    if (window) plat::DestroyWindow(window);
    plat::UnregisterWindowClass("TextBench");
  }

  void SetTexts(int set) {
    for (int line = 0; line < kLines; ++line) texts[line]->SetText(LineText(line, set).c_str());
  }

  void Finish() {
    UINT width = 0, height = 0;
    kd3d11::ReadBackBuffer(driver->SwapChain(), frame, width, height);
    benchmark::DoNotOptimize(frame.data());
  }

  void OurFrame() {
    driver->Clear(kClearColour | kClearDepth);
    DrawDialogs(driver.get());
    Finish();
  }

  // The batches the texts built, issued as the texts issue them.
  void DirectFrame() {
    driver->Clear(kClearColour | kClearDepth);
    for (const auto& text : texts) {
      TextBatchList& batches = text->glyphs.m_batches;
      for (size_t i = 0; i < batches.size(); ++i) {
        TextBatch& b = batches[i];
        if (!b.VertexCount()) continue;
        driver->SetMaterial(&b.material);
        driver->DrawPrimitive(&b.primitive, 1);
      }
      driver->SetMaterial(nullptr);
    }
    Finish();
  }
};

void ScreenOfText(benchmark::State& state, bool changeEveryFrame) {
  Scene scene;
  if (!scene.driver) {
    state.SkipWithError("no Direct3D layer device on this machine");
    return;
  }
  // Both sides draw the same picture, and not an empty one.
  scene.OurFrame();
  const std::vector<uint8_t> ours = scene.frame;
  scene.DirectFrame();
  if (ours != scene.frame || std::all_of(ours.begin(), ours.end(), [&](uint8_t b) { return b == ours[0]; })) {
    state.SkipWithError("the dialogs and the direct batches drew different pictures");
    return;
  }
  double oursTime = 0, directTime = 0;
  int set = 0;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    if (changeEveryFrame) scene.SetTexts(set ^= 1);
    scene.OurFrame();
    const double t1 = ThreadSeconds();
    scene.DirectFrame();
    const double t2 = ThreadSeconds();
    oursTime += t1 - t0;
    directTime += t2 - t1;
    state.SetIterationTime(t1 - t0);
  }
  if (directTime > 0) state.counters["time_vs_direct_batches"] = oursTime / directTime;
  state.SetItemsProcessed(state.iterations() * kLines * kColumns);
}

void BM_ScreenOfTextUnchanged(benchmark::State& state) { ScreenOfText(state, false); }
void BM_ScreenOfTextChangedEachFrame(benchmark::State& state) { ScreenOfText(state, true); }
BENCHMARK(BM_ScreenOfTextUnchanged)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ScreenOfTextChangedEachFrame)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
