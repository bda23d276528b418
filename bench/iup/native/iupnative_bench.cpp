// The toolkit on engine widgets, on the recording test driver: a dialog of
// 300 controls (100 labels, 100 buttons, 100 toggles in a vertical box).
//  - BM_MapDialog: creating the elements and IupMap (mapping, layout,
//    placement) beside building the same widgets directly at the same
//    rectangles; "vs_direct" is ours / direct.
//  - BM_Refresh: IupRefresh of the mapped dialog beside placing the built
//    widgets at their rectangles directly.
//  - BM_DrawDialogs: a steady DrawDialogs frame of the mapped dialog beside
//    the directly built tree (goal: at most 1.1).
// Each side runs in alternating batches on the thread's CPU time; each
// checks its answer (the widgets' rectangles) before timing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "bench/gk/bench_ratio.h"
#include "bench/iup/toolkitworld.h"
#include "gk/supervisor/supervisor.h"
#include "gk/vfs.h"
#include "gk/widgets/dialoglists.h"
#include "gk/widgets/gdialog.h"
#include "gk/widgets/gkbutton.h"
#include "gk/widgets/gkfont.h"
#include "gk/widgets/gklabel.h"
#include "iup/giupdialog.h"
#include "iup/iup.h"
#include "iup/komap.h"
#include "iup/komaps.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"
#include "tools/makefont/fontcells.h"
#include "tools/makefont/testfont.h"

namespace {

constexpr int kEach = 100;

using Rect = std::array<float, 4>;

kesbench::ToolkitWorld& TheWorld() { return kesbench::TheToolkitWorld(); }

Ihandle* BuildElements() {
  std::vector<Ihandle*> children;
  for (int i = 0; i < kEach; ++i) {
    const std::string n = std::to_string(i);
    children.push_back(IupLabel(("label " + n).c_str()));
    children.push_back(IupButton(("button " + n).c_str(), nullptr));
    children.push_back(IupToggle(("toggle " + n).c_str(), nullptr));
  }
  children.push_back(nullptr);
  Ihandle* dialog = IupDialog(IupVboxv(children.data()));
  IupSetAttributes(dialog, "TITLE=bench,RESIZE=NO,MENUBOX=NO");
  return dialog;
}

std::vector<Rect> RectsOf(Ihandle* dialog) {
  std::vector<Rect> rects;
  for (Ihandle* c = dialog->firstchild->firstchild; c; c = c->brother)
    rects.push_back({c->native->x, c->native->y, c->native->width, c->native->height});
  return rects;
}

// The same widgets built directly under a plain dialog at the rectangles.
struct DirectTree {
  std::unique_ptr<GDialog> dialog;
  std::vector<std::unique_ptr<GKWnd>> widgets;
};

std::unique_ptr<DirectTree> BuildDirect(const std::vector<Rect>& rects, const Rect& frame) {
  auto tree = std::make_unique<DirectTree>();
  tree->dialog = std::make_unique<GDialog>(nullptr, nullptr);
  GDialog* d = tree->dialog.get();
  d->SetPosition(frame[0], frame[1]);
  d->SetSize(frame[2], frame[3]);
  for (size_t i = 0; i < rects.size(); ++i) {
    const std::string n = std::to_string(i / 3);
    std::unique_ptr<GKWnd> w;
    switch (i % 3) {
      case 0:
        w = std::make_unique<GKLabel>(("label " + n).c_str(), d, d);
        break;
      case 1:
        w = std::make_unique<GKButton>(("button " + n).c_str(), d, d, GKButton::kDefaultImage);
        break;
      default: {
        auto t = std::make_unique<GKButton>(("toggle " + n).c_str(), d, d);
        const int32_t style = 256;
        t->SetProperty(WNDPROP_STYLE, &style);
        w = std::move(t);
      }
    }
    w->SetPosition(rects[i][0], rects[i][1]);
    w->SetSize(rects[i][2], rects[i][3]);
    tree->widgets.push_back(std::move(w));
  }
  return tree;
}

void Report(benchmark::State& state, std::vector<double>& ratios) {
  if (ratios.empty()) return;
  std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
  state.counters["vs_direct"] = ratios[ratios.size() / 2];
}

template <class Ours, class Direct>
void Alternate(benchmark::State& state, Ours ours, Direct direct) {
  std::vector<double> ratios;
  bool oursFirst = true;
  for (auto _ : state) {
    double t[2] = {0, 0};
    for (int turn = 0; turn < 2; ++turn) {
      const bool runOurs = (turn == 0) == oursFirst;
      const double t0 = kesbench::ThreadCpuSeconds();
      if (runOurs)
        ours();
      else
        direct();
      t[runOurs ? 0 : 1] = kesbench::ThreadCpuSeconds() - t0;
    }
    oursFirst = !oursFirst;
    state.SetIterationTime(t[0]);
    if (t[1] > 0) ratios.push_back(t[0] / t[1]);
  }
  Report(state, ratios);
}

Rect FrameOf(Ihandle* dialog) {
  GKWnd* w = dialog->native;
  return {w->x, w->y, w->width, w->height};
}

void BM_MapDialog(benchmark::State& state) {
  TheWorld();
  Ihandle* probe = BuildElements();
  IupMap(probe);
  const std::vector<Rect> rects = RectsOf(probe);
  const Rect frame = FrameOf(probe);
  IupDestroy(probe);
  {
    // The answer: a second mapping lands on the same rectangles.
    Ihandle* again = BuildElements();
    IupMap(again);
    const bool same = RectsOf(again) == rects && rects.size() == 3 * kEach;
    IupDestroy(again);
    if (!same) {
      state.SkipWithError("the mapping's rectangles differ");
      return;
    }
  }
  Alternate(
      state,
      [] {
        Ihandle* d = BuildElements();
        IupMap(d);
        IupDestroy(d);
      },
      [&] { BuildDirect(rects, frame); });
}
BENCHMARK(BM_MapDialog)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_Refresh(benchmark::State& state) {
  TheWorld();
  Ihandle* dialog = BuildElements();
  IupMap(dialog);
  const std::vector<Rect> rects = RectsOf(dialog);
  const Rect frame = FrameOf(dialog);
  std::unique_ptr<DirectTree> direct = BuildDirect(rects, frame);
  IupRefresh(dialog);
  if (RectsOf(dialog) != rects) {
    IupDestroy(dialog);
    state.SkipWithError("the refresh moved the widgets");
    return;
  }
  Alternate(
      state, [&] { IupRefresh(dialog); },
      [&] {
        direct->dialog->SetSize(frame[2], frame[3]);
        for (size_t i = 0; i < rects.size(); ++i) {
          direct->widgets[i]->SetPosition(rects[i][0], rects[i][1]);
          direct->widgets[i]->SetSize(rects[i][2], rects[i][3]);
        }
      });
  IupDestroy(dialog);
}
BENCHMARK(BM_Refresh)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_DrawDialogs(benchmark::State& state) {
  kesbench::ToolkitWorld& world = TheWorld();
  Ihandle* dialog = BuildElements();
  IupMap(dialog);
  auto* window = dynamic_cast<GDialog*>(dialog->native);
  const std::vector<Rect> rects = RectsOf(dialog);
  std::unique_ptr<DirectTree> direct = BuildDirect(rects, FrameOf(dialog));
  auto frame = [&](GDialog* shown) {
    shown->Show(true);
    AddDialog(shown, 1);
    DrawDialogs(&world.gl);
    UnlistDialog(shown);
    shown->Show(false);
    world.gl.ClearCalls();
  };
  // Both draw every control: the answer is the number of listed dialogs and
  // that each side issued draws.
  window->Show(true);
  AddDialog(window, 1);
  const int32_t listed = DrawDialogs(&world.gl);
  const size_t oursDraws = world.gl.Count("DrawPrimitive");
  UnlistDialog(window);
  window->Show(false);
  world.gl.ClearCalls();
  direct->dialog->Show(true);
  AddDialog(direct->dialog.get(), 1);
  DrawDialogs(&world.gl);
  const size_t directDraws = world.gl.Count("DrawPrimitive");
  UnlistDialog(direct->dialog.get());
  direct->dialog->Show(false);
  world.gl.ClearCalls();
  if (listed != 1 || oursDraws < directDraws || directDraws == 0) {
    IupDestroy(dialog);
    state.SkipWithError("the two trees do not draw alike");
    return;
  }
  Alternate(
      state, [&] { frame(window); }, [&] { frame(direct->dialog.get()); });
  IupDestroy(dialog);
}
BENCHMARK(BM_DrawDialogs)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
