// Game controls whose callbacks destroy their own element, its dialog or
// its siblings: every control and callback kind, each raised the way the
// player or a script raises it (input inside the dispatch scope the program
// opens, attribute writes outside any). The sanitizers watch for a widget
// or record used after it went; the control raises no further callback once
// its element is gone, and every disposed widget is freed when the dispatch
// ends.
#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "gk/widgets/cmdtarget.h"
#include "gk/widgets/gktree.h"
#include "gk/widgets/windowdisposal.h"
#include "iup/iup.h"
#include "iup/komaps.h"
#include "iup/koshow.h"
#include "iuplua5/gkiupjoystick.h"
#include "iuplua5/gkiupmatrix.h"
#include "iuplua5/gkiupnavmap.h"
#include "iuplua5/gkiuptabs.h"
#include "iuplua5/gkiuptree.h"
#include "tests/iuplua5/controlfixture.h"

namespace {

// What the destroying callback takes with it.
enum class Victim { kSelf, kDialog, kSiblings };

Victim g_victim = Victim::kSelf;
int g_calls = 0;
std::vector<Ihandle*> g_siblings;

int Destroying(Ihandle* self, std::span<const Ivalue>) {
  ++g_calls;
  switch (g_victim) {
    case Victim::kSelf:
      IupDestroy(self);
      break;
    case Victim::kDialog:
      IupDestroy(IupGetDialog(self));
      break;
    case Victim::kSiblings:
      for (Ihandle* sibling : g_siblings)
        if (koIsLiveHandle(sibling)) IupDestroy(sibling);
      break;
  }
  return IUP_DEFAULT;
}

CmdData Word(int32_t word) {
  CmdData data;
  data.words[0] = word;
  return data;
}
// A matrix cell as the list box packs it: row, then column << 16.
CmdData Cell(int32_t row, int32_t column) { return Word(row | (column << 16)); }

GKiupMatrix& MatrixOf(Ihandle* e) { return *koControlRecordOf<MatrixData>(e)->widget; }
GKTree& TreeOf(Ihandle* e) { return koControlRecordOf<ControlLink>(e)->widget->Tree(); }

// One way a callback is raised.
struct Case {
  const char* what;
  // Makes the control (unmapped).
  std::function<Ihandle*()> make;
  // The callback attribute that names the destroying function; null for a
  // registered function the control calls by its name.
  const char* callback;
  // Runs after the dialog is shown, before the callback is set.
  std::function<void(Ihandle*)> prepare;
  // Raises the callback.
  std::function<void(Ihandle*)> raise;
  // Whether the program raises it from its input dispatch (else a script's
  // attribute write does, outside any dispatch).
  bool dispatched;
};

Ihandle* Matrix() {
  Ihandle* m = IupCreate("matrix", nullptr);
  IupSetAttribute(m, "NUMCOL", "3");
  IupSetAttribute(m, "NUMLIN", "4");
  return m;
}

void FillMatrix(Ihandle* m) {
  for (int r = 1; r <= 4; ++r)
    for (int c = 1; c <= 3; ++c) IupMatSetAttribute(m, "", r, c, ("c" + std::to_string(r * 10 + c)).c_str());
}

// What the matrix's list box sends its owner.
void FromList(Ihandle* m, int32_t code, const CmdData& data) { MatrixOf(m).List().SendToOwner(code, data); }

void SelectFirstCell(Ihandle* m) {
  FillMatrix(m);
  FromList(m, WNDCMD_LISTSELECT, Cell(0, 1));
}

Ihandle* Tree() {
  Ihandle* t = IupCreate("tree", nullptr);
  return t;
}

void GrowTree(Ihandle* t) {
  IupSetAttribute(t, "ADDBRANCH0", "branch");
  IupSetAttribute(t, "ADDLEAF1", "leaf");
}

Ihandle* Tabs() {
  Ihandle* one = IupLabel("one");
  Ihandle* two = IupLabel("two");
  IupSetAttribute(one, "TABTITLE", "One");
  IupSetAttribute(two, "TABTITLE", "Two");
  return IupCreate("tabs", one, two, nullptr);
}

Ihandle* Joystick() {
  Ihandle* j = IupCreate("joystick", nullptr);
  IupSetAttribute(j, "RASTERSIZE", "200x100");
  return j;
}

// A drag of the left dead zone's handle past the centre: the centre
// follows, so ACTION is raised for the handle and then for the centre.
void DragDeadZone(Ihandle* j) {
  for (const auto& [name, value] : {std::pair{"LEFTSAT", "-1000"}, std::pair{"LEFTDEAD", "-200"},
                                    std::pair{"RIGHTDEAD", "600"}, std::pair{"RIGHTSAT", "1000"}})
    IupSetAttribute(j, name, value);
  GKWnd* w = j->native;
  const float left = w->x + (1000 - 200) * w->width / 2000;
  w->HandleMouseButton(MOUSE_LEFT | MOUSE_PRESSED, left - 5, w->y + w->height / 2, 0);
  ASSERT_EQ(CaptureTarget, w);
  const WindowDispatchScope scope;
  CaptureTarget->HandleMouseMove(left + 100, w->y + w->height / 2, 0);
}

const Case kCases[] = {
    {"matrix K_ANY", Matrix, "K_ANY", FillMatrix,
     [](Ihandle* m) {
       // The key goes to the focused inner list, which passes it up.
       MatrixOf(m).SetFocus();
       ASSERT_EQ(FocusTarget, &MatrixOf(m).List());
       FocusTarget->HandleKey('A', 1, 0);
     },
     true},
    {"matrix LEAVEITEM_CB", Matrix, "LEAVEITEM_CB", FillMatrix,
     [](Ihandle* m) { FromList(m, WNDCMD_LISTSELECT, Cell(1, 2)); }, true},
    {"matrix ENTERITEM_CB", Matrix, "ENTERITEM_CB", FillMatrix,
     [](Ihandle* m) { FromList(m, WNDCMD_LISTSELECT, Cell(1, 2)); }, true},
    {"matrix CLICK_CB", Matrix, "CLICK_CB", FillMatrix, [](Ihandle* m) { FromList(m, WNDCMD_LISTSELECT, Cell(1, 2)); },
     true},
    {"matrix FGCOLOR_CB", Matrix, "FGCOLOR_CB", FillMatrix,
     [](Ihandle* m) { FromList(m, WNDCMD_LISTSELECT, Cell(1, 2)); }, true},
    {"matrix BGCOLOR_CB", Matrix, "BGCOLOR_CB", SelectFirstCell,
     [](Ihandle* m) { FromList(m, WNDCMD_LISTSELECT, Cell(1, 2)); }, true},
    {"matrix EDITION_CB", Matrix, "EDITION_CB", SelectFirstCell,
     [](Ihandle* m) { FromList(m, WNDCMD_LISTACTIVATE, Word(0)); }, true},
    {"matrix BEGINDRAG_CB", Matrix, "BEGINDRAG_CB", FillMatrix,
     [](Ihandle* m) { FromList(m, WNDCMD_ROWDRAG, Word(1)); }, true},
    {"matrix header CLICK_CB", Matrix, "CLICK_CB", FillMatrix,
     [](Ihandle* m) { FromList(m, WNDCMD_HEADERCLICK, Word(2)); }, true},
    {"matrix BUTTON_CB", Matrix, "BUTTON_CB", FillMatrix,
     [](Ihandle* m) {
       GKWnd* w = m->native;
       w->SetCapture();
       CaptureTarget->HandleMouseButton(MOUSE_LEFT | MOUSE_PRESSED, w->x + 5, w->y + 5, 0);
     },
     true},
    {"matrix BGCOLOR_CB of a cell a script writes", Matrix, "BGCOLOR_CB", FillMatrix,
     [](Ihandle* m) { IupSetAttribute(m, "2:2", "written"); }, false},
    {"matrix FGCOLOR_CB of lines a script marks", Matrix, "FGCOLOR_CB", FillMatrix,
     [](Ihandle* m) { IupSetAttribute(m, "MARKED", "L1111"); }, false},
    {"tree SELECTION_CB", Tree, "SELECTION_CB", GrowTree, [](Ihandle* t) { TreeOf(t).SelectNode(2, true); }, true},
    {"tree BRANCHCLOSE_CB", Tree, "BRANCHCLOSE_CB", GrowTree, [](Ihandle* t) { TreeOf(t).SetNodeExpanded(1, 0); },
     true},
    {"tree SELECTION_CB of a VALUE a script writes", Tree, "SELECTION_CB", GrowTree,
     [](Ihandle* t) { IupSetAttribute(t, "VALUE", "2"); }, false},
    {"tabs TABCHANGE_CB", Tabs, "TABCHANGE_CB", nullptr,
     [](Ihandle* t) { koControlRecordOf<TabsData>(t)->widget->Strip().Tab(1)->SendToOwner(WNDCMD_CLICK); }, true},
    {"joystick ACTION", Joystick, "ACTION", nullptr, DragDeadZone, true},
    {"navmap focus", [] { return IupCreate("navmap", nullptr); }, nullptr, nullptr,
     [](Ihandle* n) { koControlRecordOf<NavmapLink>(n)->widget->SetFocus(); }, true},
};

class DestroyInCallback : public controltest::ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    IupMatrixOpen();
    IupJoystickOpen();
    IupProgressbarOpen();
    IupModelviewOpen();
    IupRadarOpen();
    IupNavmapOpen();
    IupSetFunction("destroying", Destroying);
  }
  void TearDown() override {
    if (CaptureTarget) CaptureTarget->ReleaseCapture();
    IupSetFunction("navmap_getfocus_cb", nullptr);
    g_siblings.clear();
    ControlTest::TearDown();
  }
};

TEST_F(DestroyInCallback, EveryControlAndCallbackEndsItsWorkWhenTheElementGoes) {
  for (const Case& c : kCases)
    for (const Victim victim : {Victim::kSelf, Victim::kDialog, Victim::kSiblings}) {
      const char* const victims[] = {"itself", "its dialog", "its siblings"};
      SCOPED_TRACE(std::string(c.what) + " destroying " + victims[static_cast<int>(victim)]);
      Ihandle* control = c.make();
      ASSERT_NE(control, nullptr);
      // Siblings of every kind whose widget goes by disposal.
      g_siblings = {IupCreate("progressbar", nullptr), IupCreate("radar", nullptr), IupCreate("modelview", nullptr),
                    Matrix(), IupLabel("label")};
      Ihandle* box = IupVbox(control, nullptr);
      for (Ihandle* sibling : g_siblings) IupAppend(box, sibling);
      Ihandle* dialog = IupDialog(box);
      ASSERT_EQ(IupShow(dialog), 0);
      if (c.prepare) c.prepare(control);
      if (c.callback)
        IupSetAttribute(control, c.callback, "destroying");
      else
        IupSetFunction("navmap_getfocus_cb", Destroying);
      g_victim = victim;
      g_calls = 0;
      if (c.dispatched) {
        const WindowDispatchScope scope;
        c.raise(control);
      } else {
        c.raise(control);
      }
      EXPECT_EQ(PendingWindowDisposals(), 0u);
      EXPECT_EQ(koIsLiveHandle(control), victim == Victim::kSiblings);
      EXPECT_EQ(koIsLiveHandle(dialog), victim != Victim::kDialog);
      for (Ihandle* sibling : g_siblings) EXPECT_EQ(koIsLiveHandle(sibling), victim == Victim::kSelf);
      // The first call took the element: nothing more was raised.
      if (victim != Victim::kSiblings)
        EXPECT_EQ(g_calls, 1);
      else
        EXPECT_GE(g_calls, 1);
      IupSetFunction("navmap_getfocus_cb", nullptr);
      if (CaptureTarget) CaptureTarget->ReleaseCapture();
      if (koIsLiveHandle(dialog)) IupDestroy(dialog);
      EXPECT_EQ(PendingWindowDisposals(), 0u);
    }
}

}  // namespace
