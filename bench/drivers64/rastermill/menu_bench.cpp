// A menu screen drawn through DrawDialogs on the graphics plug-in: 20
// nine-slice panels, 40 skinned buttons with captions, 80 labels and 4
// progress bars, beside the same primitives issued to the driver directly
// (the widgets' own meshes, batches and materials in the order the window
// tree draws them; no window tree, no rebuild checks). "time_vs_direct_primitives" is ours /
// direct on the calling thread's CPU time (goal: at most 1.1 unchanged, at
// most 2 with every caption and label changed each frame). Frames alternate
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
#include "gk/widgets/dialoglists.h"
#include "gk/widgets/gdialog.h"
#include "gk/widgets/gkbutton.h"
#include "gk/widgets/gklabel.h"
#include "gk/widgets/gkprogressbar.h"
#include "gk/widgets/gksegmentedicon.h"
#include "platform/d3d11/testhooks.h"
#include "platform/headless.h"
#include "platform/window.h"
#include "tools/makefont/fontcells.h"
#include "tools/makefont/testfont.h"

namespace {

// The scene builds one window tree on a headless driver, and both sides draw from its widgets:
// OurFrame walks the tree through DrawDialogs, while DirectFrame issues the meshes and batches
// that walk left behind. OurFrame therefore has to run first, and again after each change of text.
// MenuScreen compares one untimed pair of frames before it starts timing. The button and label
// counts must stay multiples of the panel count, and SetTexts and the caption helpers also assume
// two buttons and four labels a panel.
constexpr int kPanels = 20;
constexpr int kButtons = 40;
constexpr int kLabels = 80;
constexpr int kBars = 4;
constexpr const char* kSkin = "menuskin.png";

// CPU time of the calling thread alone: time spent blocked, or used by other threads, is not in
// it. 2 s and 500,000,000 ns give 2.5.
double ThreadSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The glyph batches of a text, as the text issues them.
void DrawBatches(GKGL* gl, CTextDraw* text) {
  if (!text) return;
  TextBatchList& batches = text->glyphs.m_batches;
  for (size_t i = 0; i < batches.size(); ++i) {
    TextBatch& b = batches[i];
    if (!b.VertexCount()) continue;
    gl->SetMaterial(&b.material);
    gl->DrawPrimitive(&b.primitive, 1);
  }
  // Runs even when each batch was skipped, so the next draw never inherits a text's material.
  gl->SetMaterial(nullptr);
}

// Leaves the material set; the caller clears it once its last mesh is out.
void DrawMesh(GKGL* gl, SuperMaterial* material, GKPrimitive* primitive) {
  gl->SetMaterial(material);
  gl->DrawPrimitive(primitive, 1);
}

// A 48 x 48 skin: a light frame around a darker centre.
std::string SkinPng() {
  std::vector<uint8_t> rgba;
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 48; ++x) {
      // The frame is 16 pixels wide, a third of 48, to agree with the slice cuts at 1/3 and 2/3:
      // columns 16 to 31 are centre, 15 and 32 are frame.
      const bool edge = x < 16 || x >= 32 || y < 16 || y >= 32;
      const uint8_t v = edge ? 200 : 60;
      // Blue comes to 240 or 100, so it fits a byte; the cast is needed because the sum is an int.
      rgba.insert(rgba.end(), {v, v, static_cast<uint8_t>(v + 40), 255});
    }
  }
  return fontmaker::EncodePngRgba(48, 48, rgba);
}

struct MenuScene {
  // Declared first, so it is in place before the constructor makes the window and is released
  // after the other members.
  std::shared_ptr<plat::HeadlessBackend> backend = plat::UseHeadlessBackend();
  plat::WindowHandle window = 0;
  std::unique_ptr<rastermill::CDirectX> driver;
  std::unique_ptr<Supervisor> supervisor;
  std::unique_ptr<GDialog> dialog;
  std::vector<std::unique_ptr<GKSegmentedIcon>> panels;
  std::vector<std::unique_ptr<GKButton>> buttons;
  std::vector<std::unique_ptr<GKLabel>> labels;
  std::vector<std::unique_ptr<GKProgressbar>> bars;
  std::vector<std::string> names;
  std::string skin = SkinPng();
  std::vector<uint8_t> frame;

  MenuScene() {
    plat::RegisterWindowClass({"MenuBench", &plat::DefaultWindowProc, 0});
    window = plat::CreateWindow("MenuBench", "bench", plat::WS_OVERLAPPEDWINDOW | plat::WS_VISIBLE, 0, 0, 640, 480);
    driver = std::make_unique<rastermill::CDirectX>(window);
    // On failure the driver stays null and nothing below is built. Callers must test it before
    // drawing a frame, and the destructor copes with the half-made scene.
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
    names.push_back(kSkin);
    VfsAddMemoryFile(kSkin, skin.data(), skin.size());

    CreateDialogLists();
    dialog = std::make_unique<GDialog>(nullptr, nullptr);
    dialog->SetPosition(0, 0);
    dialog->SetSize(1920, 1080);
    dialog->Show(true);
    const float thirds[4] = {1.0f / 3, 1.0f / 3, 2.0f / 3, 2.0f / 3};
    const float skinScale = 48;
    // Panels in a 5 x 4 grid, each with two buttons and four labels.
    for (int i = 0; i < kPanels; ++i) {
      // The row uses integer division: panel 7 is column 2, row 1, at (770, 280). The last panel
      // ends at (1890, 1040), inside the dialog and above the bars at 1050.
      const float px = static_cast<float>(i % 5) * 380 + 10, py = static_cast<float>(i / 5) * 260 + 20;
      auto panel = std::make_unique<GKSegmentedIcon>(kSkin, nullptr, dialog.get());
      std::copy(thirds, thirds + 4, panel->slices);
      panel->SetProperty(WNDPROP_SLICEWIDTH, &skinScale);
      panel->SetProperty(WNDPROP_SLICEHEIGHT, &skinScale);
      panel->SetPosition(px, py);
      panel->SetSize(360, 240);
      for (int b = 0; b < kButtons / kPanels; ++b) {
        auto button = std::make_unique<GKButton>(ButtonText(i, b, 0).c_str(), nullptr, panel.get(), kSkin);
        const int32_t push = 0;
        button->SetProperty(WNDPROP_STYLE, &push);
        button->SetFontSize(16);
        // The panel's origin is added by hand for its children. The two buttons start 20 and 190
        // in and end at 340 of the panel's 360.
        button->SetPosition(px + 20 + static_cast<float>(b) * 170, py + 180);
        button->SetSize(150, 40);
        buttons.push_back(std::move(button));
      }
      for (int l = 0; l < kLabels / kPanels; ++l) {
        auto label = std::make_unique<GKLabel>(LabelText(i, l, 0).c_str(), nullptr, panel.get());
        // The fourth label ends at py + 158, clear of the buttons at py + 180.
        label->SetPosition(px + 20, py + 20 + static_cast<float>(l) * 36);
        label->SetSize(320, 30);
        labels.push_back(std::move(label));
      }
      // Moving the pointer leaves the panel at the same address, so the parent pointer its
      // children were given still holds.
      panels.push_back(std::move(panel));
    }
    for (int i = 0; i < kBars; ++i) {
      auto bar = std::make_unique<GKProgressbar>();
      for (int part = 0; part < GKProgressbar::kParts; ++part) bar->SetImage(part, kSkin);
      bar->segmented = 1;
      std::copy(thirds, thirds + 4, bar->slices);
      bar->value = 0.2f + 0.2f * static_cast<float>(i);
      // The bars join the dialog after all the panels; DirectFrame relies on that order when it
      // draws them last.
      dialog->AddChild(bar.get());
      bar->SetPosition(10 + static_cast<float>(i) * 475, 1050);
      bar->SetSize(460, 24);
      bars.push_back(std::move(bar));
    }
    AddDialog(dialog.get(), 1);
  }
  ~MenuScene() {
    // Children go before their panels and the panels before the dialog, which is unlisted before
    // it is freed so that the list keeps no dangling pointer. The supervisor lets go of the driver
    // before the driver is destroyed.
    bars.clear();
    labels.clear();
    buttons.clear();
    panels.clear();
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
    plat::UnregisterWindowClass("MenuBench");
  }

  static std::string ButtonText(int panel, int button, int set) {
    return "Option " + std::to_string(panel * 2 + button) + (set ? " on" : " off");
  }
  static std::string LabelText(int panel, int label, int set) {
    return "Setting " + std::to_string(panel * 4 + label) + (set ? ": high" : ": low");
  }
  void SetTexts(int set) {
    for (size_t i = 0; i < buttons.size(); ++i) {
      // Recovers panel and position from the creation order: button 7 is panel 3, button 1, which
      // gives "Option 7" again. Only the ending changes with the set.
      const std::string text = ButtonText(static_cast<int>(i / 2), static_cast<int>(i % 2), set);
      const char* s = text.c_str();
      // The property takes the address of the string pointer, not the string itself.
      buttons[i]->SetProperty(WNDPROP_TEXT, &s);
    }
    for (size_t i = 0; i < labels.size(); ++i) {
      const std::string text = LabelText(static_cast<int>(i / 4), static_cast<int>(i % 4), set);
      const char* s = text.c_str();
      labels[i]->SetProperty(WNDPROP_TEXT, &s);
    }
  }

  void Finish() {
    UINT width = 0, height = 0;
    // Both sides pay for this read, so its cost pulls the ratio towards 1. The picture stays in
    // frame until the next read.
    kd3d11::ReadBackBuffer(driver->SwapChain(), frame, width, height);
    benchmark::DoNotOptimize(frame.data());
  }
  void OurFrame() {
    driver->Clear(kClearColour | kClearDepth);
    DrawDialogs(driver.get());
    Finish();
  }
  // The widgets' own meshes and batches in the order the window tree
  // draws them: each panel, then its buttons and labels; the bars last.
  void DirectFrame() {
    // Nothing below builds or updates a mesh or batch; it draws what the last OurFrame left.
    GKGL* gl = driver.get();
    driver->Clear(kClearColour | kClearDepth);
    constexpr int kButtonsEach = kButtons / kPanels, kLabelsEach = kLabels / kPanels;
    for (int i = 0; i < kPanels; ++i) {
      DrawMesh(gl, &panels[i]->material, &panels[i]->mesh.primitive);
      gl->SetMaterial(nullptr);
      for (int b = 0; b < kButtonsEach; ++b) {
        GKButton& button = *buttons[static_cast<size_t>(i * kButtonsEach + b)];
        DrawMesh(gl, &button.Frame().material, &button.Frame().mesh.primitive);
        gl->SetMaterial(nullptr);
        DrawBatches(gl, button.Caption());
      }
      for (int l = 0; l < kLabelsEach; ++l) DrawBatches(gl, labels[static_cast<size_t>(i * kLabelsEach + l)]->Text());
    }
    for (const auto& bar : bars) {
      // Mesh gives a const reference but DrawPrimitive wants a mutable pointer, hence the cast.
      DrawMesh(gl, &bar->PartMaterial(0), const_cast<GKPrimitive*>(&bar->Mesh(0).primitive));
      DrawMesh(gl, &bar->PartMaterial(1), const_cast<GKPrimitive*>(&bar->Mesh(1).primitive));
      gl->SetMaterial(nullptr);
    }
    Finish();
  }
};

void MenuScreen(benchmark::State& state, bool changeEveryFrame) {
  MenuScene scene;
  if (!scene.driver) {
    state.SkipWithError("no Direct3D layer device on this machine");
    return;
  }
  scene.OurFrame();
  // A copy, because DirectFrame reads into the same buffer.
  const std::vector<uint8_t> ours = scene.frame;
  scene.DirectFrame();
  // Equality alone would also hold for two frames of one repeated byte, so that is refused too.
  if (ours != scene.frame || std::all_of(ours.begin(), ours.end(), [&](uint8_t b) { return b == ours[0]; })) {
    state.SkipWithError("the dialogs and the direct primitives drew different pictures");
    return;
  }
  double oursTime = 0, directTime = 0;
  int set = 0;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    // Inside our timed span, so setting the texts counts as our cost. The scene starts with set 0
    // and the first pass asks for 1, so even the first iteration changes every text.
    if (changeEveryFrame) scene.SetTexts(set ^= 1);
    scene.OurFrame();
    const double t1 = ThreadSeconds();
    // The texts just drawn have rebuilt their batches: the direct side
    // issues them as they are now.
    scene.DirectFrame();
    const double t2 = ThreadSeconds();
    oursTime += t1 - t0;
    directTime += t2 - t1;
    // Only our side is reported as the iteration's time; the direct frame shows up in the ratio
    // alone.
    state.SetIterationTime(t1 - t0);
  }
  if (directTime > 0) state.counters["time_vs_direct_primitives"] = oursTime / directTime;
  // 144 widgets a frame: 20 + 40 + 80 + 4.
  state.SetItemsProcessed(state.iterations() * (kPanels + kButtons + kLabels + kBars));
}

void BM_MenuScreenUnchanged(benchmark::State& state) { MenuScreen(state, false); }
void BM_MenuScreenChangedEachFrame(benchmark::State& state) { MenuScreen(state, true); }
// Without manual time the library would time the whole loop body, direct frame included.
BENCHMARK(BM_MenuScreenUnchanged)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_MenuScreenChangedEachFrame)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
