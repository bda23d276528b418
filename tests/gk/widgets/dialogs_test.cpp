// The dialog z-order, pointer dispatch, hover, focus navigation, hotkeys,
// showing and hiding, and what a dying window or dialog leaves behind.
#include <iterator>
#include <memory>

#include "gk/widgets/gdialog.h"
#include "gk/widgets/uidispatch.h"
#include "tests/gk/widgets/widgettestsupport.h"

namespace widgettest {
namespace {

// A dialog that logs its pointer input and its show and hide calls.
class TestDialog : public GDialog {
 public:
  TestDialog(std::string name, Trace* trace, GKWnd* parent = nullptr)
      : GDialog(nullptr, parent), m_name(std::move(name)), m_trace(trace) {}
  int HandleMouseButton(int32_t code, float x, float y, int32_t mods) override {
    Note("button " + std::to_string(code));
    return GDialog::HandleMouseButton(code, x, y, mods);
  }
  void OnShow() override { Note("show"); }
  void OnHide() override { Note("hide"); }
  void Note(const std::string& what) {
    if (m_trace) m_trace->push_back(m_name + " " + what);
  }

 private:
  std::string m_name;
  Trace* m_trace;
};

class DialogTest : public WidgetTest {
 protected:
  // A shown dialog at the rectangle, listed on top.
  std::unique_ptr<TestDialog> Listed(const char* name, float x, float y, float w, float h, uint32_t extra = 0) {
    auto d = std::make_unique<TestDialog>(name, &trace);
    Place(*d, x, y, w, h);
    d->flags |= WNDFLAG_SHOWN | extra;
    AddDialog(d.get(), 1);
    return d;
  }
};

TEST_F(DialogTest, AddDialogKeepsStayOnTopDialogsAbove) {
  GDialog a(nullptr, nullptr), b(nullptr, nullptr), top(nullptr, nullptr), top2(nullptr, nullptr);
  top.flags |= WNDFLAG_STAYONTOP;
  top2.flags |= WNDFLAG_STAYONTOP;
  AddDialog(&top, 1);
  AddDialog(&a, 1);   // below the stay-on-top one
  AddDialog(&top2, 1);  // stay-on-top itself: the very top
  AddDialog(&b, 1);
  AddDialog(nullptr, 1);
  EXPECT_EQ(DialogList, (std::vector<GDialog*>{&a, &b, &top, &top2}));
  AddDialog(&a, 0);  // no duplicate check
  EXPECT_EQ(DialogList.front(), &a);
  UnlistDialog(&a);
  EXPECT_EQ(DialogList, (std::vector<GDialog*>{&b, &top, &top2}));
  UnlistDialog(nullptr);
  EXPECT_EQ(GetTopDialog(), nullptr);  // none is shown
  b.Show(true);
  EXPECT_EQ(GetTopDialog(), &b);
}

TEST_F(DialogTest, AClickRaisesTopLevelDialogsOnlyAndReachesTheWindowUnderIt) {
  auto lower = Listed("lower", 0, 0, 400, 400);
  auto upper = Listed("upper", 300, 300, 400, 400);
  auto pinned = Listed("pinned", 1000, 0, 100, 100, WNDFLAG_STAYONTOP);
  RecordingWindow button("button", &trace, lower.get());
  Place(button, 10, 10, 50, 50);
  button.buttonAnswer = 1;

  EXPECT_EQ(DispatchMouseButton(MOUSE_LEFT | MOUSE_PRESSED, 20, 20, 0), 1);
  EXPECT_EQ(DialogList, (std::vector<GDialog*>{upper.get(), lower.get(), pinned.get()}));
  EXPECT_EQ(trace, (Trace{"button button 9"}));

  // Over the dialog's background: its own handler finds nothing else.
  trace.clear();
  EXPECT_EQ(DispatchMouseButton(MOUSE_LEFT | MOUSE_PRESSED, 350, 350, 0), 0);
  EXPECT_EQ(trace, (Trace{"lower button 9"}));

  // A child dialog (one with a parent) is not reordered.
  TestDialog child("child", &trace, upper.get());
  Place(child, 600, 600, 50, 50);
  child.Show(true);
  AddDialog(&child, 1);
  const std::vector<GDialog*> order = DialogList;
  trace.clear();
  DispatchMouseButton(MOUSE_LEFT | MOUSE_PRESSED, 610, 610, 0);
  EXPECT_EQ(DialogList, order);
  EXPECT_EQ(trace, (Trace{"child button 9"}));
  EXPECT_EQ(DispatchMouseButton(MOUSE_LEFT | MOUSE_PRESSED, 1500, 900, 0), 0);
}

TEST_F(DialogTest, AModalDialogBlocksThoseBelowAndHearsPressesOutside) {
  auto below = Listed("below", 0, 0, 1920, 1080);
  auto modal = Listed("modal", 500, 500, 100, 100, WNDFLAG_MODAL);
  RecordingWindow target("target", &trace, below.get());
  Place(target, 10, 10, 50, 50);
  target.buttonAnswer = 1;

  EXPECT_EQ(DispatchMouseButton(MOUSE_LEFT | MOUSE_PRESSED, 20, 20, 0), 0);
  EXPECT_EQ(trace, (Trace{"modal button 9"}));
  // A move outside the modal dialog is its own too, and taken.
  EXPECT_EQ(DispatchMouseMove(20, 20, 0), 1);
  EXPECT_EQ(MouseDialog, modal.get());
  EXPECT_EQ(FindWindowAtPoint(20, 20), nullptr);
  // Hidden, it still ends the search.
  modal->Show(false);
  trace.clear();
  EXPECT_EQ(DispatchMouseButton(MOUSE_LEFT | MOUSE_PRESSED, 20, 20, 0), 0);
  EXPECT_EQ(trace, (Trace{"modal button 9"}));
  EXPECT_EQ(DispatchMouseMove(20, 20, 0), 0);
  UnlistDialog(modal.get());
  EXPECT_EQ(DispatchMouseButton(MOUSE_LEFT | MOUSE_PRESSED, 20, 20, 0), 1);
  EXPECT_EQ(FindWindowAtPoint(20, 20), &target);
}

TEST_F(DialogTest, MovesAreTakenOverADialogAndCarryTheHover) {
  RecordingTarget owner("owner", &trace);
  auto left = Listed("left", 0, 0, 100, 100);
  auto right = Listed("right", 200, 0, 100, 100);
  GKWnd a(&owner, left.get(), WNDKIND_WINDOW, 0);
  Place(a, 10, 10, 20, 20);
  GKWnd b(&owner, right.get(), WNDKIND_WINDOW, 0);
  Place(b, 210, 10, 20, 20);

  EXPECT_EQ(DispatchMouseMove(50, 50, 0), 1);  // the empty background
  EXPECT_EQ(left->hovered, left.get());
  EXPECT_EQ(DispatchMouseMove(15, 15, 0), 1);
  EXPECT_EQ(left->hovered, &a);
  EXPECT_EQ(DispatchMouseMove(215, 15, 0), 1);
  EXPECT_EQ(MouseDialog, right.get());
  EXPECT_EQ(left->hovered, nullptr);
  EXPECT_EQ(right->hovered, &b);
  EXPECT_EQ(DispatchMouseMove(150, 50, 0), 0);
  // Enter and leave of a, then enter of b; the dialogs have no owner.
  EXPECT_EQ(trace, (Trace{"owner cmd 159 0", "owner cmd 160 0", "owner cmd 159 0"}));
  EXPECT_FALSE(a.mouseOver);
  EXPECT_TRUE(b.mouseOver);

  // Head-mouse mode: hovering gives the focus, an empty spot to the dialog.
  g_head_mouse_mode = 1;
  DispatchMouseMove(15, 15, 0);
  EXPECT_EQ(FocusTarget, &a);
  DispatchMouseMove(50, 50, 0);
  EXPECT_EQ(FocusTarget, left.get());
  // A dialog placed in 3-D is passed over.
  class Placed : public TestDialog {
   public:
    using TestDialog::TestDialog;
    int32_t GetProperty(int32_t property, void* out) override {
      if (property != WNDPROP_PLACED3D) return GDialog::GetProperty(property, out);
      *static_cast<int32_t*>(out) = 1;
      return WNDPROPTYPE_INT;
    }
  } placed("placed", &trace);
  Place(placed, 0, 0, 1920, 1080);
  placed.Show(true);
  AddDialog(&placed, 1);
  DispatchMouseMove(15, 15, 0);
  EXPECT_EQ(MouseDialog, left.get());
}

// A dialog with a tree of windows for the navigation tests:
//   dialog: a(tab) [group: b(tab, atomic)[hidden child c(tab)]] d(tab)[e(tab)] f(tab, disabled)
class NavigationTest : public DialogTest {
 protected:
  NavigationTest()
      : dialog("dialog", &trace), a("a", &trace, &dialog), b("b", &trace, &dialog), c("c", &trace, &b),
        d("d", &trace, &dialog), e("e", &trace, &d), f("f", &trace, &dialog) {
    for (GKWnd* w : {&a, &b, &c, &d, &e, &f}) w->flags |= WNDFLAG_TABSTOP;
    b.atomic = 1;
    f.Disable(true);
    dialog.Show(true);
  }
  TestDialog dialog;
  RecordingWindow a, b, c, d, e, f;
};

TEST_F(NavigationTest, TabWalksTheTreeAndShiftTabWrapsBackwards) {
  struct Step {
    GKWnd* from;
    int32_t key;
    int32_t mods;
    GKWnd* to;
  } steps[] = {
      {&dialog, KEY_TAB, 0, &a},           // the dialog holds it: the first stop
      {&a, KEY_TAB, 0, &b},                // b is atomic: c is not entered
      {&b, KEY_TAB, 0, &d},                //
      {&d, KEY_TAB, 0, &e},                // into d's children
      {&e, KEY_TAB, 0, &a},                // f is disabled: wraps to the first
      {&a, KEY_TAB, KEYMOD_SHIFT, &e},     // wraps to the tree's last stop
      {&e, KEY_TAB, KEYMOD_SHIFT, &d},     // the parent before its children
      {&d, KEY_PAD_L1, 0, &b},             // gamepad keys step too
      {&b, KEY_PAD_RIGHT, 0, &d},          //
      {&d, KEY_SHOULDERLEFT, 0, &b},       //
      {nullptr, KEY_TAB, KEYMOD_SHIFT, &a},  // nobody: the dialog's first stop
  };
  for (const Step& s : steps) {
    FocusTarget = s.from;
    EXPECT_EQ(dialog.HandleKey(s.key, 1, s.mods), 1);
    EXPECT_EQ(FocusTarget, s.to) << "from " << (s.from ? "a window" : "none") << " key " << s.key;
  }
  // A release of Tab is no navigation.
  FocusTarget = &a;
  EXPECT_EQ(dialog.HandleKey(KEY_TAB, 0, 0), 0);
  EXPECT_EQ(FocusTarget, &a);
  // With no tab stop at all the focus stays where it is.
  for (GKWnd* w : {&a, &b, &c, &d, &e, &f}) w->flags &= ~static_cast<uint32_t>(WNDFLAG_TABSTOP);
  FocusTarget = &e;
  EXPECT_EQ(dialog.HandleKey(KEY_TAB, 1, 0), 1);
  EXPECT_EQ(FocusTarget, &e);
}

TEST_F(DialogTest, ArrowKeysStepAmongChildrenAndSelectRadioButtons) {
  RecordingTarget owner("owner", &trace);
  TestDialog dialog("dialog", nullptr);
  dialog.Show(true);
  RecordingWindow label("label", nullptr, &dialog, WNDKIND_LABEL, WNDFLAG_GROUP);
  RecordingWindow r1("r1", nullptr, &dialog, WNDKIND_BUTTON, 0, &owner);
  RecordingWindow r2("r2", nullptr, &dialog, WNDKIND_BUTTON, 0, &owner);
  RecordingWindow r3("r3", nullptr, &dialog, WNDKIND_BUTTON, 0, &owner);
  r2.style = 0x200;

  r1.SetFocus();
  trace.clear();
  EXPECT_EQ(dialog.HandleKey(KEY_RIGHT, 1, 0), 1);
  EXPECT_EQ(FocusTarget, &r2);
  EXPECT_EQ(r2.state, 1);
  EXPECT_EQ(trace, (Trace{"owner cmd 128 0", "owner cmd 173 175", "owner cmd 173 174"}));
  EXPECT_EQ(owner.commands[1].sender, r2.id);

  struct Step {
    GKWnd* from;
    int32_t key;
    GKWnd* to;
  } steps[] = {
      {&r2, KEY_DOWN, &r3},
      {&r3, KEY_RIGHT, &label},  // wraps onto the group's head, back to the front
      {&r2, KEY_LEFT, &r1},
      {&r1, KEY_UP, &r3},        // the head before it: the group's last window
      {&label, KEY_RIGHT, &r1},
      {&dialog, KEY_DOWN, &label},  // no focus: the first child, heading its group
  };
  for (const Step& s : steps) {
    FocusTarget = s.from;
    EXPECT_EQ(dialog.HandleKey(s.key, 1, 0), 1);
    EXPECT_EQ(FocusTarget, s.to) << s.key;
  }
  // A skip kind between the focus and its group's head: no move.
  TestDialog other("other", nullptr);
  other.Show(true);
  RecordingWindow head("head", nullptr, &other, WNDKIND_LABEL, WNDFLAG_GROUP);
  RecordingWindow icon("icon", nullptr, &other, WNDKIND_ICON, 0);
  RecordingWindow s1("s1", nullptr, &other, WNDKIND_BUTTON, 0);
  RecordingWindow s2("s2", nullptr, &other, WNDKIND_BUTTON, 0);
  FocusTarget = &s2;
  EXPECT_EQ(other.HandleKey(KEY_RIGHT, 1, 0), 1);
  EXPECT_EQ(FocusTarget, &s2);
  // Without any child there is no target; the key is still taken.
  TestDialog empty("empty", nullptr);
  EXPECT_EQ(empty.FindArrowTarget(nullptr, true), nullptr);
  EXPECT_EQ(empty.HandleKey(KEY_LEFT, 1, 0), 1);
}

TEST_F(DialogTest, ArrowKeysWrapBothWaysAndStartFromTheEndsWithoutAFocus) {
  // Four plain buttons, and a dialog of two groups: a head with two
  // members, and a head alone at the end.
  TestDialog plain("plain", nullptr);
  plain.Show(true);
  RecordingWindow b0("b0", nullptr, &plain, WNDKIND_BUTTON, 0);
  RecordingWindow b1("b1", nullptr, &plain, WNDKIND_BUTTON, 0);
  RecordingWindow b2("b2", nullptr, &plain, WNDKIND_BUTTON, 0);
  RecordingWindow b3("b3", nullptr, &plain, WNDKIND_BUTTON, 0);
  TestDialog grouped("grouped", nullptr);
  grouped.Show(true);
  RecordingWindow h1("h1", nullptr, &grouped, WNDKIND_BUTTON, WNDFLAG_GROUP);
  RecordingWindow a1("a1", nullptr, &grouped, WNDKIND_BUTTON, 0);
  RecordingWindow a2("a2", nullptr, &grouped, WNDKIND_BUTTON, 0);
  RecordingWindow h2("h2", nullptr, &grouped, WNDKIND_BUTTON, WNDFLAG_GROUP);
  // A plain label first, which no arrow lands on, then two buttons.
  TestDialog labelled("labelled", nullptr);
  labelled.Show(true);
  RecordingWindow prompt("prompt", nullptr, &labelled, WNDKIND_LABEL, 0);
  RecordingWindow l1("l1", nullptr, &labelled, WNDKIND_BUTTON, 0);
  RecordingWindow l2("l2", nullptr, &labelled, WNDKIND_BUTTON, 0);

  struct Case {
    GDialog* dialog;
    GKWnd* focus;  // the dialog itself: no child has the focus
    int32_t key;
    GKWnd* want;
  };
  const Case cases[] = {
      {&plain, &b0, KEY_LEFT, &b3},  {&plain, &b0, KEY_UP, &b3},   {&plain, &plain, KEY_UP, &b3},
      {&plain, &plain, KEY_LEFT, &b3}, {&plain, &b1, KEY_LEFT, &b0}, {&plain, &b3, KEY_RIGHT, &b0},
      {&plain, &b2, KEY_DOWN, &b3},
      // Forwards without a focus: the first child, where Tab starts too.
      {&plain, &plain, KEY_DOWN, &b0}, {&plain, &plain, KEY_RIGHT, &b0}, {&grouped, &grouped, KEY_DOWN, &h1},
      {&grouped, &grouped, KEY_RIGHT, &h1}, {&labelled, &labelled, KEY_DOWN, &l1},
      {&labelled, &labelled, KEY_RIGHT, &l1}, {&labelled, &labelled, KEY_UP, &l2},
      // Backwards onto a head: the last window of its group.
      {&grouped, &h1, KEY_LEFT, &h2}, {&grouped, &grouped, KEY_UP, &h2}, {&grouped, &a1, KEY_LEFT, &a2},
      // Forwards onto a head: back to the head of the focus's own group.
      {&grouped, &a2, KEY_RIGHT, &h1}, {&grouped, &h1, KEY_RIGHT, &a1}, {&grouped, &h2, KEY_RIGHT, &h2},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    FocusTarget = c.focus;
    EXPECT_EQ(c.dialog->HandleKey(c.key, 1, 0), 1);
    EXPECT_EQ(FocusTarget, c.want) << "case " << i;
  }
  FocusTarget = nullptr;
}

TEST_F(DialogTest, HotkeysOfTheMapTakePressedKeys) {
  TestDialog dialog("dialog", &trace);
  dialog.Show(true);
  RecordingWindow first("first", &trace, &dialog), second("second", &trace, &dialog);
  first.keyAnswer = second.keyAnswer = 1;
  dialog.hotkeys.insert({'q', &first});
  dialog.hotkeys.insert({'q', &second});
  dialog.hotkeys.insert({KEY_F1, &second});

  EXPECT_EQ(dialog.HandleKey('Q', 1, 0), 1);  // no entry for 'Q': the lower case
  EXPECT_EQ(dialog.HandleKey(KEY_F1, 1, 0), 1);
  first.Disable(true);
  EXPECT_EQ(dialog.HandleKey('q', 1, 0), 1);
  EXPECT_EQ(dialog.HandleKey('q', 0, 0), 0);  // releases never
  EXPECT_EQ(trace, (Trace{"first key 81 1", "second key 3952 1", "second key 113 1"}));
  // A mapped window that does not take the key passes it up once.
  second.keyAnswer = 0;
  trace.clear();
  EXPECT_EQ(dialog.HandleKey('q', 1, 0), 0);
  EXPECT_EQ(trace, (Trace{"second key 113 1"}));
  dialog.RemoveHotkeysOf(&second);
  EXPECT_EQ(dialog.hotkeys.size(), 1u);
}

TEST_F(DialogTest, AMiddlePressPastesIntoAFocusedEdit) {
  auto d = Listed("d", 0, 0, 500, 500);
  RecordingWindow edit("edit", &trace, d.get(), WNDKIND_EDIT);
  RecordingWindow under("under", &trace, d.get());
  Place(under, 100, 100, 100, 100);
  under.buttonAnswer = 1;
  edit.SetFocus();
  EXPECT_EQ(DispatchMouseButton(MOUSE_MIDDLE | MOUSE_PRESSED, 150, 150, 0), 1);
  EXPECT_EQ(DispatchMouseButton(MOUSE_MIDDLE, 150, 150, 0), 0);
  EXPECT_EQ(trace, (Trace{"edit char 22"}));
  under.SetFocus();
  EXPECT_EQ(DispatchMouseButton(MOUSE_MIDDLE | MOUSE_PRESSED, 150, 150, 0), 1);
  EXPECT_EQ(trace.back(), "under button 17");
}

TEST_F(DialogTest, RemoveDialogHandsAFocusInsideItOn) {
  auto back = Listed("back", 0, 0, 100, 100);
  auto hidden = Listed("hidden", 0, 0, 100, 100);
  hidden->Show(false);
  auto front = Listed("front", 0, 0, 100, 100);
  RecordingTarget owner("owner", &trace);
  RecordingWindow inner("inner", &trace, front.get(), WNDKIND_WINDOW, WNDFLAG_SHOWN, &owner);

  inner.SetFocus();
  DispatchMouseMove(10, 10, 0);
  RemoveDialog(front.get(), 0);
  EXPECT_EQ(FocusTarget, &inner);
  EXPECT_EQ(MouseDialog, front.get());
  AddDialog(front.get(), 1);
  trace.clear();
  RemoveDialog(front.get(), 1);
  EXPECT_EQ(trace, (Trace{"inner killfocus", "owner cmd 173 175"}));
  EXPECT_EQ(FocusTarget, back.get());
  EXPECT_EQ(MouseDialog, nullptr);
  // A focus elsewhere stays.
  AddDialog(front.get(), 1);
  RecordingWindow loose("loose", nullptr, nullptr);
  loose.SetFocus();
  RemoveDialog(front.get(), 1);
  EXPECT_EQ(FocusTarget, &loose);
}

TEST_F(DialogTest, ActivateAndDeactivateShowHideAndMoveTheFocus) {
  GKWnd parent(nullptr, nullptr, WNDKIND_WINDOW, 0);
  TestDialog dialog("dialog", &trace, &parent);
  RecordingWindow saved("saved", nullptr, &dialog);
  dialog.Activate();
  EXPECT_TRUE(dialog.IsShown());
  EXPECT_EQ(FocusTarget, &dialog);
  dialog.Deactivate();
  EXPECT_FALSE(dialog.IsShown());
  EXPECT_EQ(FocusTarget, &parent);
  dialog.savedFocus = &saved;
  dialog.Activate();
  EXPECT_EQ(FocusTarget, &saved);
  dialog.Deactivate();
  EXPECT_EQ(FocusTarget, &saved);  // not the dialog's own focus
  dialog.Deactivate();             // hidden already: no second hide
  dialog.Disable(true);
  parent.SetFocus();
  dialog.Activate();
  EXPECT_EQ(FocusTarget, &parent);
  EXPECT_EQ(trace, (Trace{"dialog show", "dialog hide", "dialog show", "dialog hide", "dialog show"}));
}

TEST_F(DialogTest, DyingWindowsAndDialogsLeaveNoReferenceBehind) {
  auto d = Listed("d", 0, 0, 500, 500);
  auto* hoveredWindow = new RecordingWindow("hovered", nullptr, d.get());
  Place(*hoveredWindow, 0, 0, 50, 50);
  auto* saved = new RecordingWindow("saved", nullptr, d.get());
  auto* hot = new RecordingWindow("hot", nullptr, d.get());
  auto* overlay = new RecordingWindow("overlay", &trace, nullptr);
  d->savedFocus = saved;
  d->hotkeys.insert({'h', hot});
  d->ownedWindows.insert(hot);
  AddOverlayWindow(overlay);
  AddOverlayWindow(nullptr);
  DispatchMouseMove(10, 10, 0);
  ASSERT_EQ(d->hovered, hoveredWindow);

  delete hoveredWindow;
  delete saved;
  delete hot;
  delete overlay;
  EXPECT_EQ(d->hovered, nullptr);
  EXPECT_EQ(d->savedFocus, nullptr);
  EXPECT_TRUE(d->hotkeys.empty());
  EXPECT_TRUE(d->ownedWindows.empty());
  EXPECT_TRUE(OverlayList.empty());
  EXPECT_TRUE(asserts.empty());
  DispatchMouseMove(20, 20, 0);
  d->Activate();
  EXPECT_EQ(DrawDialogs(nullptr), 1);

  // A hovered window whose flag was lost is reported, and still forgotten.
  auto* stale = new RecordingWindow("stale", nullptr, d.get());
  Place(*stale, 0, 0, 50, 50);
  DispatchMouseMove(10, 10, 0);
  stale->mouseOver = 0;
  delete stale;
  EXPECT_EQ(asserts, (std::vector<std::string>{"gkwnd:ismouseover(this)==0"}));
  EXPECT_EQ(d->hovered, nullptr);

  // The dialog deletes what it owns (not itself), and leaves the lists.
  auto* owned = new RecordingWindow("owned", &trace, d.get());
  d->ownedWindows.insert(owned);
  d->ownedWindows.insert(d.get());
  RecordingWindow child("child", nullptr, d.get());
  DispatchMouseMove(100, 100, 0);
  EXPECT_EQ(MouseDialog, d.get());
  d.reset();
  EXPECT_TRUE(DialogList.empty());
  EXPECT_EQ(MouseDialog, nullptr);
  EXPECT_EQ(child.parent, nullptr);
  EXPECT_EQ(DispatchMouseMove(100, 100, 0), 0);
}

}  // namespace
}  // namespace widgettest
