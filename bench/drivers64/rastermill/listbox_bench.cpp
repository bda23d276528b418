// A list box of 20, 200 and 2,000 label rows scrolled a line per frame and
// drawn through DrawDialogs on the graphics plug-in, beside the visible
// rows' glyph batches issued to the driver directly (material, triangles,
// no window tree, no row layout, no clipping). "time_vs_visible_rows" is
// ours / direct on the calling thread's CPU time: what the list adds for
// its frame, bars, lazy row layout and the rows it clips away (goal: at
// most 2 at 200 rows). Frames alternate between the two sides.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "drivers64/rastermill/cdirectx.h"
#include "gk/supervisor/supervisor.h"
#include "gk/vfs.h"
#include "gk/widgets/dialoglists.h"
#include "gk/widgets/gdialog.h"
#include "gk/widgets/gklabel.h"
#include "gk/widgets/gklistbox.h"
#include "platform/d3d11/testhooks.h"
#include "platform/headless.h"
#include "platform/window.h"
#include "tools/makefont/fontcells.h"
#include "tools/makefont/testfont.h"

namespace {

double ListThreadSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct ListScene {
  std::shared_ptr<plat::HeadlessBackend> backend = plat::UseHeadlessBackend();
  plat::WindowHandle window = 0;
  std::unique_ptr<rastermill::CDirectX> driver;
  std::unique_ptr<Supervisor> supervisor;
  std::unique_ptr<GDialog> dialog;
  std::unique_ptr<GKListBox> list;
  std::vector<std::unique_ptr<GKLabel>> rows;
  std::vector<std::string> names;
  std::vector<uint8_t> frame;

  explicit ListScene(int count) {
    plat::RegisterWindowClass({"ListBench", &plat::DefaultWindowProc, 0});
    window = plat::CreateWindow("ListBench", "bench", plat::WS_OVERLAPPEDWINDOW | plat::WS_VISIBLE, 0, 0, 640, 480);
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
    list = std::make_unique<GKListBox>(nullptr, dialog.get());
    list->SetPosition(100, 100);
    list->SetSize(600, 400);
    for (int i = 0; i < count; ++i) {
      auto label = std::make_unique<GKLabel>(("row " + std::to_string(i) + " of the list").c_str(), nullptr, nullptr);
      label->SetSize(500, 16);
      list->InsertRow(label.get(), i);
      rows.push_back(std::move(label));
    }
    AddDialog(dialog.get(), 1);
  }
  ~ListScene() {
    list.reset();
    rows.clear();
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
    plat::UnregisterWindowClass("ListBench");
  }

  void Finish() {
    UINT width = 0, height = 0;
    kd3d11::ReadBackBuffer(driver->SwapChain(), frame, width, height);
    benchmark::DoNotOptimize(frame.data());
  }

  // One line down, back to the top at the end.
  void Step() {
    if (list->VScroll() >= list->VRange())
      list->HandleCommand(list->VBar()->id, WNDCMD_TOP, nullptr);
    else
      list->HandleCommand(list->VBar()->id, WNDCMD_LINEDOWN, nullptr);
  }

  bool Visible(const GKLabel& row) const { return !row.ClipIsEmpty(); }

  void OurFrame() {
    Step();
    driver->Clear(kClearColour | kClearDepth);
    DrawDialogs(driver.get());
    Finish();
  }

  // The batches the visible rows built, issued as the labels issue them.
  int DirectFrame() {
    driver->Clear(kClearColour | kClearDepth);
    int issued = 0;
    for (const auto& row : rows) {
      if (!Visible(*row)) continue;
      ++issued;
      TextBatchList& batches = row->Text()->glyphs.m_batches;
      for (size_t i = 0; i < batches.size(); ++i) {
        TextBatch& b = batches[i];
        if (!b.VertexCount()) continue;
        driver->SetMaterial(&b.material);
        driver->DrawPrimitive(&b.primitive, 1);
      }
      driver->SetMaterial(nullptr);
    }
    Finish();
    return issued;
  }
};

void BM_ListBoxScrolledALinePerFrame(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  ListScene scene(count);
  if (!scene.driver) {
    state.SkipWithError("no Direct3D layer device on this machine");
    return;
  }
  // The list shows the rows that fit (21 pixels a row in about 400), and
  // both sides draw something.
  scene.OurFrame();
  const std::vector<uint8_t> ours = scene.frame;
  const int issued = scene.DirectFrame();
  const int expected = std::min(count, 400 / 21 + 1);
  if (issued < expected - 1 || issued > expected + 1 ||
      std::all_of(ours.begin(), ours.end(), [&](uint8_t b) { return b == ours[0]; })) {
    state.SkipWithError("the list did not show the rows that fit");
    return;
  }
  double oursTime = 0, directTime = 0;
  for (auto _ : state) {
    const double t0 = ListThreadSeconds();
    scene.OurFrame();
    const double t1 = ListThreadSeconds();
    scene.DirectFrame();
    const double t2 = ListThreadSeconds();
    oursTime += t1 - t0;
    directTime += t2 - t1;
    state.SetIterationTime(t1 - t0);
  }
  if (directTime > 0) state.counters["time_vs_visible_rows"] = oursTime / directTime;
}
BENCHMARK(BM_ListBoxScrolledALinePerFrame)->Arg(20)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
