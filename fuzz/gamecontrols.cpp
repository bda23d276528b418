// The attribute languages of the game controls on mapped elements: a tree,
// tabs of two pages, a split box, an absolute-position box and a navigation
// map in one dialog on the engine's widgets and the tests' recording driver.
// Callbacks set to "destroy-self" or "destroy-dialog" destroy their control
// or its dialog from inside the control's own raise. The input is a list of
// lines, each one step:
//   t|a|s|c|n NAME=VALUE set on the tree, tabs, split box, position box or
//                        navigation map
//   t|a|s|c|n NAME       set to null (the name is removed)
//   g t|a|s|c|n NAME     read
//   b N X,Y              the cursor to (X, Y), then the split box's bar gets
//                        N: 0 a press, 1 a release, 2 a move, 3 a lost focus
//   k N                  the tabs' strip selects tab N, as a click does
//   r                    the dialog laid out again
//   z t|a|s|c|n|w        the control (w: the dialog) destroyed now
// Controls are looked up by their handle names before each use, since a
// step may destroy any of them. After each step every live control still
// finds its own record, the tree keeps its root and a current node inside
// it, the tabs' current page is one of its pages, the map's zoom stays in
// its range, every widget the lookup names belongs to a live element, and
// no widget waits for a disposal outside a dispatch.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "client/scripthooks.h"
#include "fuzz/support/attributesteps.h"
#include "fuzz/support/destroysteps.h"
#include "fuzz/support/fuzzsupport.h"
#include "fuzz/support/steplines.h"
#include "fuzz/support/testfont.h"
#include "fuzz/support/toolkitrig.h"
#include "gk/supervisor/supervisor.h"
#include "gk/widgets/dialoglists.h"
#include "gk/widgets/gmouse.h"
#include "gk/widgets/windowdisposal.h"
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

[[noreturn]] void Fail(const char* what) { kesfuzz::Fault("gamecontrols: %s", what); }

// The controls' handle names; "dlg" their dialog.
constexpr const char* kDialog = "dlg";
Ihandle* Pick(char c) {
  switch (c) {
    case 't':
      return kesfuzz::LiveHandle("t");
    case 'a':
      return kesfuzz::LiveHandle("a");
    case 's':
      return kesfuzz::LiveHandle("s");
    case 'c':
      return kesfuzz::LiveHandle("c");
    case 'n':
      return kesfuzz::LiveHandle("n");
    case 'w':
      return kesfuzz::LiveHandle(kDialog);
    default:
      return nullptr;
  }
}

Ihandle* Named(Ihandle* e, const char* name) {
  if (!e) Fail("a control class made no element");
  IupSetHandle(name, e);
  return e;
}

void Build() {
  Ihandle* first = IupLabel("first");
  IupSetAttribute(first, "TABTITLE", "one");
  Ihandle* second = IupLabel("second");
  IupSetAttribute(second, "TABTITLE", "two");
  Ihandle* tabs = Named(IupCreate("tabs", first, second, nullptr), "a");
  Ihandle* content = IupCanvas(nullptr);
  IupSetAttribute(content, "RASTERSIZE", "50x20");
  Ihandle* sbox = Named(IupCreate("sbox", content, nullptr), "s");
  Ihandle* placed = IupLabel("placed");
  IupSetAttribute(placed, "CX", "10");
  IupSetAttribute(placed, "CY", "20");
  Ihandle* cbox = Named(IupCreate("cbox", placed, nullptr), "c");
  Ihandle* dialog = Named(IupDialog(IupVbox(Named(IupCreate("tree", nullptr), "t"), tabs, sbox, cbox,
                                            Named(IupCreate("navmap", nullptr), "n"), nullptr)),
                          kDialog);
  IupMap(dialog);
}

void Check() {
  if (Ihandle* treeElement = Pick('t')) {
    auto* link = koControlRecordOf<ControlLink>(treeElement);
    if (!link || iupTableGet(treeElement->env, "TREE_DATA") != link) Fail("the tree lost its record");
    GKTree& tree = link->widget->Tree();
    if (tree.NodeCount() < 1) Fail("the tree lost its root");
    if (tree.Current() < -1 || tree.Current() >= tree.NodeCount()) Fail("the current node is outside the tree");
  }
  if (Ihandle* tabsElement = Pick('a')) {
    auto* tabs = koControlRecordOf<TabsData>(tabsElement);
    if (!tabs || iupTableGet(tabsElement->env, "TABS_DATA") != tabs) Fail("the tabs lost their record");
    if (tabs->current < 0 || tabs->current >= static_cast<int32_t>(tabs->Pages().size()))
      Fail("the current tab is no page");
  }
  if (Ihandle* sbox = Pick('s'))
    if (!sbox->data || iupTableGet(sbox->env, "sbox_internal_data") != sbox->data)
      Fail("the split box lost its record");
  if (Ihandle* navmapElement = Pick('n')) {
    auto* navmap = koControlRecordOf<NavmapLink>(navmapElement);
    if (!navmap || iupTableGet(navmapElement->env, "NAVMAP_DATA") != navmap) Fail("the navigation map lost its record");
    const float zoom = navmap->widget->Map().zoom;
    if (!(zoom >= GKMapControl::kMinZoom && zoom <= GKMapControl::kMaxZoom)) Fail("the map's zoom left its range");
  }
  if (const char* fault = kesfuzz::DestroyedElementFault()) Fail(fault);
}

void Bar(std::string_view step) {
  Ihandle* sbox = Pick('s');
  Ihandle* bar = sbox && sbox->firstchild ? sbox->firstchild->brother : nullptr;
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

// The strip tells its tabs of a click on tab N, through the window dispatch.
void TabClick(std::string_view step) {
  Ihandle* tabs = Pick('a');
  auto* widget = tabs ? dynamic_cast<GKiupTabs*>(tabs->native) : nullptr;
  if (!widget) return;
  const std::string text(step);
  int tab = 0;
  if (std::sscanf(text.c_str(), "%6d", &tab) < 1) return;
  CmdData cmd;
  cmd.words[0] = tab;
  const WindowDispatchScope scope;
  widget->HandleCommand(widget->Strip().id, WNDCMD_TABSELECT, &cmd);
}

void Step(std::string_view line) {
  if (line.empty()) return;
  const char kind = line[0];
  std::string_view rest = line.substr(1);
  while (!rest.empty() && rest[0] == ' ') rest.remove_prefix(1);
  if (kind == 'r') {
    if (Ihandle* dialog = Pick('w')) IupRefresh(dialog);
    return;
  }
  if (kind == 'b') return Bar(rest);
  if (kind == 'k') return TabClick(rest);
  if (kind == 'z') {
    if (Ihandle* e = rest.empty() ? nullptr : Pick(rest[0])) IupDestroy(e);
    return;
  }
  if (kind == 'g') {
    if (rest.empty()) return;
    kesfuzz::ReadAttributeStep(Pick(rest[0]), std::string(rest.substr(1)));
    return;
  }
  kesfuzz::WriteAttributeStep(Pick(kind), rest);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  RegisterScriptHooks();
  kesfuzz::OpenRecordedToolkit();
  g_cursor = g_mouse_cursor;
  IupTreeOpen();
  IupTabsOpen();
  IupSboxOpen();
  IupCboxOpen();
  IupNavmapOpen();
  kesfuzz::RegisterDestroyCallbacks();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Build();
  kesfuzz::ForEachStepLine(text, kMaxSteps, kMaxLine, [](std::string_view line) {
    Step(line);
    Check();
  });
  if (Ihandle* dialog = kesfuzz::LiveHandle(kDialog)) IupDestroy(dialog);
  return 0;
}
