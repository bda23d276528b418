// The attribute languages of the game controls on mapped elements: a tree,
// tabs of two pages, a split box, an absolute-position box and a navigation
// map in one dialog on the engine's widgets and the tests' recording driver.
// The input is a list of lines, each one step:
//   t|a|s|c|n NAME=VALUE set on the tree, tabs, split box, position box or
//                        navigation map
//   t|a|s|c|n NAME       set to null (the name is removed)
//   g t|a|s|c|n NAME     read
//   b N X,Y              the cursor to (X, Y), then the split box's bar gets
//                        N: 0 a press, 1 a release, 2 a move, 3 a lost focus
//   r                    the dialog laid out again
// After each step every control still finds its own record, the tree keeps
// its root and a current node inside it, the tabs' current page is one of
// its pages, and the map's zoom stays in its range.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "fuzz/support/attributesteps.h"
#include "fuzz/support/fuzzsupport.h"
#include "fuzz/support/toolkitrig.h"
#include "fuzz/support/steplines.h"
#include "fuzz/support/testfont.h"
#include "gk/supervisor/supervisor.h"
#include "gk/widgets/dialoglists.h"
#include "gk/widgets/gmouse.h"
#include "iup/itable.h"
#include "iup/iup.h"
#include "iup/komap.h"
#include "iup/komaps.h"
#include "iuplua5/gkiupnavmap.h"
#include "iuplua5/gkiuptabs.h"
#include "iuplua5/gkiuptree.h"
#include "iuplua5/iupcontrols.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"

namespace {

constexpr int kMaxSteps = 48;
constexpr size_t kMaxLine = 300;

GMouse* g_cursor = nullptr;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "gamecontrols: %s\n", what);
  std::abort();
}

struct Controls {
  Ihandle* dialog = nullptr;
  Ihandle* tree = nullptr;
  Ihandle* tabs = nullptr;
  Ihandle* sbox = nullptr;
  Ihandle* cbox = nullptr;
  Ihandle* navmap = nullptr;

  Ihandle* Pick(char c) const {
    switch (c) {
      case 't':
        return tree;
      case 'a':
        return tabs;
      case 's':
        return sbox;
      case 'c':
        return cbox;
      case 'n':
        return navmap;
      default:
        return nullptr;
    }
  }
};

Controls Build() {
  Controls c;
  c.tree = IupCreate("tree", nullptr);
  Ihandle* first = IupLabel("first");
  IupSetAttribute(first, "TABTITLE", "one");
  Ihandle* second = IupLabel("second");
  IupSetAttribute(second, "TABTITLE", "two");
  c.tabs = IupCreate("tabs", first, second, nullptr);
  Ihandle* content = IupCanvas(nullptr);
  IupSetAttribute(content, "RASTERSIZE", "50x20");
  c.sbox = IupCreate("sbox", content, nullptr);
  Ihandle* placed = IupLabel("placed");
  IupSetAttribute(placed, "CX", "10");
  IupSetAttribute(placed, "CY", "20");
  c.cbox = IupCreate("cbox", placed, nullptr);
  c.navmap = IupCreate("navmap", nullptr);
  if (!c.tree || !c.tabs || !c.sbox || !c.cbox || !c.navmap) Fail("a control class made no element");
  c.dialog = IupDialog(IupVbox(c.tree, c.tabs, c.sbox, c.cbox, c.navmap, nullptr));
  IupMap(c.dialog);
  return c;
}

void Check(const Controls& c) {
  auto* link = koControlRecordOf<ControlLink>(c.tree);
  if (!link || iupTableGet(c.tree->env, "TREE_DATA") != link) Fail("the tree lost its record");
  GKTree& tree = link->widget->Tree();
  if (tree.NodeCount() < 1) Fail("the tree lost its root");
  if (tree.Current() < -1 || tree.Current() >= tree.NodeCount()) Fail("the current node is outside the tree");
  auto* tabs = koControlRecordOf<TabsData>(c.tabs);
  if (!tabs || iupTableGet(c.tabs->env, "TABS_DATA") != tabs) Fail("the tabs lost their record");
  if (tabs->current < 0 || tabs->current >= static_cast<int32_t>(tabs->pages.size()))
    Fail("the current tab is no page");
  if (!c.sbox->data || iupTableGet(c.sbox->env, "sbox_internal_data") != c.sbox->data)
    Fail("the split box lost its record");
  auto* navmap = koControlRecordOf<NavmapLink>(c.navmap);
  if (!navmap || iupTableGet(c.navmap->env, "NAVMAP_DATA") != navmap) Fail("the navigation map lost its record");
  const float zoom = navmap->widget->Map().zoom;
  if (!(zoom >= GKMapControl::kMinZoom && zoom <= GKMapControl::kMaxZoom)) Fail("the map's zoom left its range");
}

void Bar(const Controls& c, std::string_view step) {
  Ihandle* bar = c.sbox->firstchild ? c.sbox->firstchild->brother : nullptr;
  if (!bar || step.empty()) return;
  const char kind = step[0];
  int x = 0, y = 0;
  const std::string rest(step.substr(1));
  std::sscanf(rest.c_str(), "%6d,%6d", &x, &y);
  g_cursor->SetCursorPosition(static_cast<float>(x), static_cast<float>(y));
  static constexpr const char* kFunctions[] = {"iupsbox_button_cb", "iupsbox_button_cb", "iupsbox_motion_cb",
                                               "iupsbox_killfocus_cb"};
  if (kind < '0' || kind > '3') return;
  const Ivalue args[] = {Ivalue::Int(1), Ivalue::Int(kind == '0' ? 1 : 0)};
  if (Icallback cb = IupGetFunction(kFunctions[kind - '0'])) cb(bar, std::span<const Ivalue>(args, 2));
}

void Step(const Controls& c, std::string_view line) {
  if (line.empty()) return;
  const char kind = line[0];
  std::string_view rest = line.substr(1);
  while (!rest.empty() && rest[0] == ' ') rest.remove_prefix(1);
  if (kind == 'r') {
    IupRefresh(c.dialog);
    return;
  }
  if (kind == 'b') return Bar(c, rest);
  if (kind == 'g') {
    if (rest.empty()) return;
    kesfuzz::ReadAttributeStep(c.Pick(rest[0]), std::string(rest.substr(1)));
    return;
  }
  kesfuzz::WriteAttributeStep(c.Pick(kind), rest);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  kesfuzz::OpenRecordedToolkit();
  g_cursor = g_mouse_cursor;
  IupTreeOpen();
  IupTabsOpen();
  IupSboxOpen();
  IupCboxOpen();
  IupNavmapOpen();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Controls controls = Build();
  kesfuzz::ForEachStepLine(text, kMaxSteps, kMaxLine, [&controls](std::string_view line) {
    Step(controls, line);
    Check(controls);
  });
  IupDestroy(controls.dialog);
  return 0;
}
