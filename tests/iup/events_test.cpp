// Widget events to toolkit callbacks: list selections, toggles and radios,
// buttons, default buttons and keys, the close button, focus, the mouse
// button callback with its status text, and callbacks that destroy what
// raised them.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "gk/widgets/dialoglists.h"
#include "gk/widgets/gkchoice.h"
#include "gk/widgets/gktextlistbox.h"
#include "gk/widgets/uidispatch.h"
#include "gk/widgets/windowdisposal.h"
#include "iup/elementref.h"
#include "iup/gkcanvas.h"
#include "iup/giupdialog.h"
#include "iup/gkmenu.h"
#include "iup/itable.h"
#include "iup/iup.h"
#include "iup/koevents.h"
#include "iup/kofocus.h"
#include "iup/komap.h"
#include "iup/komaps.h"
#include "iup/koshow.h"
#include "tests/iup/enginefixture.h"

namespace eventstest {
namespace {

using enginetest::EngineTest;

// Each call as "<element name> <arguments>"; strings are quoted, a null
// string or element is "nil".
std::vector<std::string> g_seen;
// The answer of the recorder per element name (IUP_DEFAULT otherwise).
std::map<std::string, int> g_answers;

// A null element and one without a name both give "?", so elements must be named for their lines
// to tell them apart.
std::string NameOf(Ihandle* e) {
  const char* name = e ? IupGetName(e) : nullptr;
  return name ? name : "?";
}

// Builds one line from the element's name and its arguments, with floats cut to whole numbers. The
// answer is chosen by the same name, so when one element has several callbacks on this recorder
// they share one answer.
int Recorder(Ihandle* self, std::span<const Ivalue> args) {
  std::string line = NameOf(self);
  for (const Ivalue& a : args) {
    switch (a.kind) {
      case Ivalue::Kind::kInt: line += " " + std::to_string(a.i); break;
      case Ivalue::Kind::kFloat: line += " " + std::to_string(static_cast<int>(a.f)); break;
      case Ivalue::Kind::kString: line += a.s ? " \"" + std::string(a.s) + "\"" : " nil"; break;
      case Ivalue::Kind::kElement: line += " " + (a.e ? NameOf(a.e) : std::string("nil")); break;
      default: line += " ?"; break;
    }
  }
  g_seen.push_back(line);
  auto it = g_answers.find(NameOf(self));
  return it == g_answers.end() ? IUP_DEFAULT : it->second;
}

// Destroys the dialog of its element and answers IUP_CLOSE.
int DestroyDialog(Ihandle* self, std::span<const Ivalue> args) {
  // Recorded first, because the name can't be read once the element is destroyed.
  Recorder(self, args);
  IupDestroy(IupGetDialog(self));
  // The answer asks to close a dialog that no longer exists, so whoever raised the callback has to
  // notice that before acting on it.
  return IUP_CLOSE;
}

// Destroys its own element only.
int DestroySelf(Ihandle* self, std::span<const Ivalue> args) {
  // The dialog stays, unlike with DestroyDialog, so the raiser has to cope with a lost child in a
  // living window.
  Recorder(self, args);
  IupDestroy(self);
  return IUP_DEFAULT;
}

class Events : public EngineTest {
 protected:
  void SetUp() override {
    // The base opens the toolkit, so it has to come before the functions are registered.
    EngineTest::SetUp();
    IupSetFunction("rec", Recorder);
    IupSetFunction("destroy-dialog", DestroyDialog);
    IupSetFunction("destroy-self", DestroySelf);
    g_seen.clear();
    g_answers.clear();
  }

  // Returns the element so that naming can be nested inside the calls that build a dialog.
  // Callbacks, default buttons and the record refer to these names.
  static Ihandle* Named(Ihandle* e, const char* name) {
    IupSetHandle(name, e);
    return e;
  }
  // Maps and shows the dialog around the child.
  static Ihandle* Shown(Ihandle* child) {
    Ihandle* dialog = Named(IupDialog(child), "dlg");
    IupShowXY(dialog, 10, 10);
    return dialog;
  }
  // The list "list" of the attributes with the action, shown alone in a
  // dialog; its text rows.
  static GKTextListbox* ShownList(const char* action, const char* attributes, Ihandle** dialog = nullptr) {
    Ihandle* list = Named(IupList(action), "list");
    IupSetAttributes(list, attributes);
    Ihandle* shown = Shown(IupVbox(list, nullptr));
    if (dialog) *dialog = shown;
    return dynamic_cast<GKTextListbox*>(list->native);
  }
  // Needs a living dialog, because it reads the element. For one that may have been destroyed, ask
  // koIsLiveHandle instead.
  static bool IsUp(Ihandle* dialog) { return dialog->native && GKObject::IsShownWithParents(dialog->native); }
  static GiupDialog* Window(Ihandle* dialog) { return dynamic_cast<GiupDialog*>(dialog->native); }

  // A left press and release at the widget's centre, as the input layer
  // gives them: the press to the dialogs, the release to the capture
  // holder when there is one.
  static void Click(GKWnd* w, int32_t mods = 0) {
    const WindowDispatchScope scope;
    const float cx = w->x + w->width / 2, cy = w->y + w->height / 2;
    DispatchMouseButton(MOUSE_LEFT | MOUSE_PRESSED, cx, cy, mods);
    if (CaptureTarget)
      CaptureTarget->HandleMouseButton(MOUSE_LEFT, cx, cy, mods);
    else
      DispatchMouseButton(MOUSE_LEFT, cx, cy, mods);
  }
};

TEST_F(Events, StatusTextHasALetterPerSetBit) {
  // The letters expected at their positions; blanks everywhere else.
  struct Case {
    uint32_t flags;
    std::vector<std::pair<int, char>> letters;
  };
  const Case cases[] = {
      {0x0, {}},
      {0x80000000u | 0x8, {{0, 'S'}, {2, '1'}}},
      {0x40000000u | 0x20 | 0x1, {{1, 'C'}, {4, '3'}}},
      {0x10 | 0x80 | 0x40, {{3, '2'}, {13, 'U'}, {14, 'D'}}},
      {0x100 | 0x800 | 0x4000 | 0x8000, {{5, '4'}, {8, '7'}, {11, 'A'}, {12, 'B'}}},
      {0x200 | 0x400 | 0x1000 | 0x2000, {{6, '5'}, {7, '6'}, {9, '8'}, {10, '9'}}},
      {0x1000000 | 0x10000000, {{15, 'L'}, {16, 'J'}}},
      {0x20000000 | 0x2 | 0x4, {}},
  };
  for (const Case& c : cases) {
    // The text has 17 positions, all blank until the expected letters are put in.
    std::string want(17, ' ');
    for (const auto& [position, letter] : c.letters) want[static_cast<size_t>(position)] = letter;
    char text[kKoButtonStatusLength + 1];
    // Filled with x beforehand, so that a position left unwritten or a missing end mark shows up
    // in the comparison.
    std::memset(text, 'x', sizeof text);
    // A letter's place depends on its bit and not on how many are set: 0x8 puts '1' at position 2
    // with or without the 'S' at 0. Bits with no letter, as in the last case, leave the text
    // blank.
    koButtonStatus(text, static_cast<int32_t>(c.flags));
    EXPECT_EQ(std::string(text), want) << std::hex << c.flags;
  }
}

TEST_F(Events, SingleSelectionSwitchesTheFormerRowOffFirst) {
  GKTextListbox* rows = ShownList("rec", "1=one,2=two,3=three,4=four");
  ASSERT_NE(rows, nullptr);
  Ihandle* list = IupGetHandle("list");
  // Notify counts rows from 0 and the callback from 1, so row 0 arrives as position 1. The last
  // number is the state: 1 for selected, 0 for deselected and 2 for activated.
  rows->Notify(0, WNDCMD_LISTSELECT);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"list \"one\" 1 1"}));
  g_seen.clear();
  // The list has to remember its former selection to report it: "one" goes off before "three"
  // comes on.
  rows->Notify(2, WNDCMD_LISTSELECT);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"list \"one\" 1 0", "list \"three\" 3 1"}));
  g_seen.clear();
  rows->Notify(2, WNDCMD_LISTACTIVATE);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"list \"three\" 3 2"}));
  // The selected position is kept as text on the element. Activating the row didn't change it.
  EXPECT_STREQ(static_cast<const char*>(iupTableGet(list->env, "KO_LISTSEL")), "3");
}

TEST_F(Events, MultipleSelectionCallsOncePerChangedMark) {
  GKTextListbox* rows = ShownList("rec", "1=one,2=two,3=three,MULTIPLE=YES");
  ASSERT_NE(rows, nullptr);
  Ihandle* list = IupGetHandle("list");
  // Setting VALUE calls no action, so the single line below comes from the notification alone.
  IupSetAttribute(list, "VALUE", "-+-");
  rows->Notify(0, WNDCMD_LISTSELECT);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"list \"one\" 1 1"}));
  // In a multiple list the whole row of marks is kept, "++-" after the first row joins the second.
  // The next notification is compared with this.
  EXPECT_STREQ(static_cast<const char*>(iupTableGet(list->env, "KO_LISTSEL")), "++-");
  g_seen.clear();
  // Both marks flip at once (the list reports one row, the value shows
  // both): one call each, in position order.
  rows->SetItemSelected(0, false);
  rows->Notify(2, WNDCMD_LISTSELECT);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"list \"one\" 1 0", "list \"three\" 3 1"}));
}

TEST_F(Events, ACloseFromTheListActionEndsTheCallsAndTheSelectionIsStillKept) {
  Ihandle* dialog = nullptr;
  GKTextListbox* rows = ShownList("rec", "1=one,2=two,3=three", &dialog);
  ASSERT_NE(rows, nullptr);
  Ihandle* list = IupGetHandle("list");
  rows->Notify(0, WNDCMD_LISTSELECT);
  g_seen.clear();
  // The answer goes to the first call, which switches "one" off. The call that would switch "two"
  // on is therefore not made.
  g_answers["list"] = IUP_CLOSE;
  rows->Notify(1, WNDCMD_LISTSELECT);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"list \"one\" 1 0"}));
  EXPECT_FALSE(IsUp(dialog));
  // The new position 2 is kept although its own call was skipped, so the record agrees with what
  // the list shows.
  EXPECT_STREQ(static_cast<const char*>(iupTableGet(list->env, "KO_LISTSEL")), "2");
}

TEST_F(Events, AListActionDestroyingItsListIsClean) {
  Ihandle* dialog = nullptr;
  GKTextListbox* rows = ShownList("destroy-self", "1=one,2=two", &dialog);
  ASSERT_NE(rows, nullptr);
  // The list is destroyed inside this call, so rows must not be used after it.
  rows->Notify(0, WNDCMD_LISTSELECT);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"list \"one\" 1 1"}));
  EXPECT_EQ(IupGetHandle("list"), nullptr);
  EXPECT_TRUE(koIsLiveHandle(dialog));
  // Nothing may be left waiting for disposal once the notification has returned.
  EXPECT_EQ(PendingWindowDisposals(), 0u);
}

TEST_F(Events, DropDownItemsSwitchedOffAndOn) {
  Ihandle* list = Named(IupList("rec"), "list");
  IupSetAttributes(list, "1=one,2=two,DROPDOWN=YES");
  Ihandle* dialog = Shown(IupVbox(list, nullptr));
  CmdData row;
  // Rows count from 0 in the command and from 1 in the callback: row 1 is reported as position 2
  // with the text "two".
  row.words[0] = 1;
  Window(dialog)->HandleCommand(list->native->id, WNDCMD_ITEMON, &row);
  // There is no row 5 in a list of two. The callback is still called, with a null text and
  // position 6.
  row.words[0] = 5;
  Window(dialog)->HandleCommand(list->native->id, WNDCMD_ITEMOFF, &row);
  row.words[0] = 2;
  // Without BEGINDRAG_CB the drag is silent. The same command after the attribute is set gives the
  // line "list 3".
  Window(dialog)->HandleCommand(list->native->id, WNDCMD_ROWDRAG, &row);
  IupSetAttribute(list, "BEGINDRAG_CB", "rec");
  Window(dialog)->HandleCommand(list->native->id, WNDCMD_ROWDRAG, &row);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"list \"two\" 2 1", "list nil 6 0", "list 3"}));
}

TEST_F(Events, RadioClicksSwitchTheFormerToggleOff) {
  Ihandle* a = Named(IupToggle("a", "rec"), "a");
  Ihandle* b = Named(IupToggle("b", "rec"), "b");
  // The radio holds a box, not the toggles themselves, so it has to find them through the levels
  // below it.
  Ihandle* radio = IupCreate("radio", IupVbox(a, b, nullptr), nullptr);
  Shown(IupVbox(radio, nullptr));
  Click(a->native);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"a 1"}));
  g_seen.clear();
  // The switched-on toggle stays on and is told again.
  Click(a->native);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"a 1"}));
  g_seen.clear();
  // The toggle that was on hears of being switched off before the new one hears of being switched
  // on.
  Click(b->native);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"a 0", "b 1"}));
  // The radio keeps the toggle that is on, and the next click uses it to find which one to switch
  // off.
  EXPECT_EQ(koGetElementRef(radio, "WIN_LASTTOGGLE"), b);
  EXPECT_STREQ(IupGetAttribute(a, "VALUE"), "OFF");
  g_seen.clear();
  // The former toggle's close still lets the new one hear of the switch.
  g_answers["b"] = IUP_CLOSE;
  Click(a->native);
  // Unlike a single-selection list, where a close ends the calls, the radio still makes its second
  // call.
  EXPECT_EQ(g_seen, (std::vector<std::string>{"b 0", "a 1"}));
}

TEST_F(Events, APlainToggleReportsItsNewStateAndDrags) {
  Ihandle* t = Named(IupToggle("t", "rec"), "t");
  IupSetAttribute(t, "BEGINDRAG_CB", "rec");
  Ihandle* dialog = Shown(IupVbox(t, nullptr));
  Click(t->native);
  // The second click turns a toggle outside a radio off again, while inside a radio a repeated
  // click leaves it on.
  Click(t->native);
  // The long press reaches BEGINDRAG_CB, which gets no arguments: its line is just "t".
  Window(dialog)->HandleCommand(t->native->id, WNDCMD_LONGPRESS, nullptr);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"t 1", "t 0", "t"}));
}

TEST_F(Events, AButtonActionDestroyingItsDialogIsClean) {
  Ihandle* button = Named(IupButton("go", "destroy-dialog"), "go");
  Ihandle* dialog = Shown(IupVbox(button, nullptr));
  // The dialog goes in the middle of the click, while the button is still handling the mouse.
  // Click therefore doesn't touch the button again after its action.
  Click(button->native);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"go"}));
  EXPECT_FALSE(koIsLiveHandle(dialog));
  EXPECT_EQ(PendingWindowDisposals(), 0u);
  // A destroyed button must not stay the capture holder, or later mouse events would go to a
  // widget that no longer exists.
  EXPECT_EQ(CaptureTarget, nullptr);
}

// Showing a dialog again lays it out, and a layout that moves the hovered
// button ends the hover: the button's leave callback runs after the layout,
// and one that destroys the dialog ends the showing there.
TEST_F(Events, ALeaveCallbackOfALayoutThatDestroysTheDialogEndsItsShowing) {
  Ihandle* button = Named(IupButton("go", nullptr), "go");
  Ihandle* box = IupVbox(button, nullptr);
  Ihandle* dialog = Shown(box);
  IupSetAttribute(button, "LEAVEWINDOW_CB", "destroy-dialog");
  // Read now for the message below, because the button will be gone by then.
  const float before = button->native->y;
  {
    const WindowDispatchScope scope;
    // Puts the pointer over the button to start the hover. The inner block ends the dispatch scope
    // before the dialog is shown again.
    const GKWnd* w = button->native;
    DispatchMouseMove(w->x + w->width / 2, w->y + w->height / 2, 0);
  }
  // Entering the button must not have called the leave callback yet.
  ASSERT_TRUE(g_seen.empty());
  // The margin is 0 across and 40 down, not a hexadecimal number. It moves the button down and
  // away from the resting pointer at the next layout.
  IupSetAttribute(box, "MARGIN", "0x40");
  IupShowXY(dialog, 10, 10);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"go"})) << "the button stayed at " << before;
  EXPECT_FALSE(koIsLiveHandle(dialog));
  EXPECT_EQ(PendingWindowDisposals(), 0u);
}

TEST_F(Events, DefaultButtonsByTheirActionsAnswer) {
  // HandleKey's answer follows from the button's. IUP_CLOSE gives 1 and closes, IUP_DEFAULT gives
  // 1 and stays, and IUP_IGNORE gives 0. IUP_CONTINUE passes the key on to the dialog's K_ANY,
  // which here answers IUP_CONTINUE too, so the result is 0.
  struct Case {
    int answer;
    int key;
    int handled;   // HandleKey's answer
    bool stillUp;  // after the key
    bool kAny;     // the dialog's K_ANY ran
  };
  const Case cases[] = {
      {IUP_CLOSE, KEY_ENTER, 1, false, false},   {IUP_CONTINUE, KEY_ENTER, 0, true, true},
      {IUP_IGNORE, KEY_ENTER, 0, true, false},   {IUP_DEFAULT, KEY_ENTER, 1, true, false},
      {IUP_CLOSE, KEY_PAD_A, 1, false, false},   {IUP_CLOSE, KEY_PAD_ENTER, 1, false, false},
      {IUP_CLOSE, KEY_ESCAPE, 1, false, false},  {IUP_CLOSE, KEY_PAD_B, 1, false, false},
  };
  for (const Case& c : cases) {
    g_seen.clear();
    // Both buttons get the answer of the case, and the line checked below tells which one was
    // pressed. Enter and the pad's A and Enter press "ok", while Escape and the pad's B press
    // "cancel".
    g_answers = {{"ok", c.answer}, {"cancel", c.answer}, {"dlg", IUP_CONTINUE}};
    Ihandle* ok = Named(IupButton("ok", "rec"), "ok");
    Ihandle* cancel = Named(IupButton("cancel", "rec"), "cancel");
    Ihandle* dialog = Named(IupDialog(IupVbox(ok, cancel, nullptr)), "dlg");
    IupSetAttributes(dialog, "DEFAULTENTER=ok,DEFAULTESC=cancel,K_ANY=rec");
    IupShowXY(dialog, 10, 10);
    EXPECT_EQ(Window(dialog)->HandleKey(c.key, 1, 0), c.handled) << c.key << " " << c.answer;
    EXPECT_EQ(IsUp(dialog), c.stillUp) << c.key << " " << c.answer;
    const bool escape = c.key == KEY_ESCAPE || c.key == KEY_PAD_B;
    // An empty record must stop the test here, since the next line reads its first entry.
    ASSERT_FALSE(g_seen.empty());
    EXPECT_EQ(g_seen[0], escape ? "cancel" : "ok");
    // True if exactly two lines were recorded and the second is the dialog's with the key code, as
    // in "ok" and then "dlg 13".
    EXPECT_EQ(g_seen.size() == 2 && g_seen[1] == "dlg " + std::to_string(c.key), c.kAny) << c.key << " " << c.answer;
    IupDestroy(dialog);
  }
}

TEST_F(Events, ADefaultNameOfNoButtonLeavesTheKeyToTheDialog) {
  Ihandle* label = Named(IupLabel("l"), "label");
  Ihandle* dialog = Named(IupDialog(IupVbox(label, nullptr)), "dlg");
  // DEFAULTENTER names an element that exists but is a label, so there is nothing to press and
  // K_ANY gets the key. Its answer 7 comes back unchanged.
  IupSetAttributes(dialog, "DEFAULTENTER=label,K_ANY=rec");
  IupShowXY(dialog, 10, 10);
  g_answers["dlg"] = 7;
  EXPECT_EQ(Window(dialog)->HandleKey(KEY_ENTER, 1, 0), 7);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"dlg 13"}));
  // Releases go straight to the dialog's own keys.
  EXPECT_EQ(Window(dialog)->HandleKey(KEY_ENTER, 0, 0), 0);
  EXPECT_EQ(g_seen.size(), 1u);
}

TEST_F(Events, EnterFromAnEditPressesTheDefaultButton) {
  Ihandle* ok = Named(IupButton("ok", "rec"), "ok");
  Ihandle* text = Named(IupText(nullptr), "text");
  Ihandle* dialog = Named(IupDialog(IupVbox(text, ok, nullptr)), "dlg");
  IupSetAttribute(dialog, "DEFAULTENTER", "ok");
  IupShowXY(dialog, 10, 10);
  g_answers["ok"] = IUP_CLOSE;
  // An edit passes Enter to its dialog as a command with the edit's id, not as a key. It must end
  // in the same default button and obey the same close answer.
  Window(dialog)->HandleCommand(text->native->id, WNDCMD_ENTER, nullptr);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"ok"}));
  EXPECT_FALSE(IsUp(dialog));
}

TEST_F(Events, TheCloseButtonAsksCloseCb) {
  // The dialog closes both with a callback that answers IUP_DEFAULT and with no callback at all.
  // IUP_IGNORE keeps it open.
  const std::pair<const char*, bool> cases[] = {{"rec", false}, {nullptr, false}, {"ignore", true}};
  IupSetFunction("ignore", [](Ihandle* self, std::span<const Ivalue> args) {
    Recorder(self, args);
    return IUP_IGNORE;
  });
  for (const auto& [callback, stillUp] : cases) {
    Ihandle* dialog = Named(IupDialog(IupVbox(IupLabel("x"), nullptr)), "dlg");
    IupSetAttribute(dialog, "TITLE", "t");
    IupSetAttribute(dialog, "CLOSE_CB", callback);
    IupShowXY(dialog, 10, 10);
    GKButton* close = Window(dialog)->CloseButton();
    ASSERT_NE(close, nullptr);
    // Sent straight to the window as the button's click. The next test goes through the mouse
    // dispatch instead.
    Window(dialog)->HandleCommand(close->id, WNDCMD_CLICK, nullptr);
    EXPECT_EQ(IsUp(dialog), stillUp) << (callback ? callback : "none");
    IupDestroy(dialog);
  }
}

// The close button lies on the title bar, drawn over it: a click at its
// centre through the dialogs' mouse dispatch, as the player makes it, asks
// CLOSE_CB once and starts no move of the dialog.
TEST_F(Events, AClickOnTheCloseButtonAsksCloseCbOnceAndMovesNothing) {
  const std::pair<const char*, bool> cases[] = {{"rec", false}, {"ignore", true}};
  IupSetFunction("ignore", [](Ihandle* self, std::span<const Ivalue> args) {
    Recorder(self, args);
    return IUP_IGNORE;
  });
  for (const auto& [callback, stillUp] : cases) {
    SCOPED_TRACE(callback);
    g_seen.clear();
    Ihandle* dialog = Named(IupDialog(IupVbox(IupLabel("x"), nullptr)), "dlg");
    IupSetAttribute(dialog, "TITLE", "t");
    IupSetAttribute(dialog, "CLOSE_CB", callback);
    IupShowXY(dialog, 40, 30);
    GiupDialog* window = Window(dialog);
    GKButton* close = window->CloseButton();
    ASSERT_NE(close, nullptr);
    // Noted before the click to show afterwards that the title bar didn't start a move.
    const float x = window->x, y = window->y;
    Click(close);
    EXPECT_EQ(g_seen, (std::vector<std::string>{"dlg"}));
    EXPECT_EQ(IsUp(dialog), stillUp);
    // The capture must be released even when CLOSE_CB refused to close. Otherwise the pointer move
    // below would still go to a widget.
    EXPECT_EQ(CaptureTarget, nullptr);
    if (stillUp) {
      // A move of the pointer after the click drags nothing either.
      DispatchMouseMove(close->x - 50, close->y + 40, 0);
      EXPECT_EQ(window->x, x);
      EXPECT_EQ(window->y, y);
    }
    IupDestroy(dialog);
  }
}

TEST_F(Events, ButtonCbTakesTheCaptureUnlessAskedNotTo) {
  struct Case {
    int answer;
    int result;
    bool captured;
    bool stillUp;
  };
  // The press takes the capture when the answer is IUP_DEFAULT. With -5 it is handled without the
  // capture, and IUP_CLOSE gives 2 and hides the dialog with no capture left.
  const Case cases[] = {{IUP_DEFAULT, 1, true, true}, {-5, 1, false, true}, {IUP_CLOSE, 2, false, false}};
  for (const Case& c : cases) {
    g_seen.clear();
    g_answers["canvas"] = c.answer;
    Ihandle* canvas = Named(IupCanvas(nullptr), "canvas");
    IupSetAttributes(canvas, "BUTTON_CB=rec,RASTERSIZE=40x40");
    Ihandle* dialog = Shown(IupVbox(canvas, nullptr));
    GKWnd* w = canvas->native;
    // The position 12.7, 8.2 is recorded as 12 and 8. Before it come the button code 8 and a 1 for
    // pressed, and after it the status text.
    EXPECT_EQ(koCallButtonCb(canvas, w, MOUSE_LEFT | MOUSE_PRESSED, 12.7f, 8.2f, KEYMOD_SHIFT, true), c.result);
    EXPECT_EQ(CaptureTarget == w, c.captured) << c.answer;
    EXPECT_EQ(IsUp(dialog), c.stillUp) << c.answer;
    ASSERT_EQ(g_seen.size(), 1u);
    // The status text keeps its full 17 characters: "S 1" and 14 blanks. The release below has a
    // blank in place of the S.
    EXPECT_EQ(g_seen[0], "canvas 8 1 12 8 \"S 1" + std::string(14, ' ') + "\"");
    g_seen.clear();
    // The release lets go of the capture first.
    g_answers["canvas"] = IUP_DEFAULT;
    EXPECT_EQ(koCallButtonCb(canvas, w, MOUSE_LEFT, 3, 4, 0, true), 1);
    EXPECT_EQ(CaptureTarget, nullptr);
    EXPECT_EQ(g_seen, (std::vector<std::string>{"canvas 8 0 3 4 \"  1" + std::string(14, ' ') + "\""}));
    IupDestroy(dialog);
  }
  // Without an element there is nobody to call, and the answer is 0.
  EXPECT_EQ(koCallButtonCb(nullptr, nullptr, MOUSE_LEFT, 0, 0, 0, true), 0);
}

TEST_F(Events, ACanvasKeyCallbackAnsweringCloseClosesItsDialog) {
  const std::pair<const char*, int> cases[] = {{"K_ANY", 1}, {"KEYPRESS_CB", 1}};
  for (const auto& [callback, handled] : cases) {
    g_answers["canvas"] = IUP_CLOSE;
    Ihandle* canvas = Named(IupCanvas(nullptr), "canvas");
    IupSetAttribute(canvas, callback, "rec");
    Ihandle* dialog = Shown(IupVbox(canvas, nullptr));
    // A close answer counts as handled for both callbacks, so HandleKey gives 1 and the dialog is
    // hidden.
    EXPECT_EQ(canvas->native->HandleKey('a', 1, 0), handled) << callback;
    EXPECT_FALSE(IsUp(dialog)) << callback;
    IupDestroy(dialog);
  }
  // A key callback destroying the canvas's dialog is clean.
  Ihandle* canvas = Named(IupCanvas(nullptr), "canvas");
  IupSetAttribute(canvas, "KEYPRESS_CB", "destroy-dialog");
  Ihandle* dialog = Shown(IupVbox(canvas, nullptr));
  // The second argument 0 makes this a release: KEYPRESS_CB hears those too. The canvas is gone
  // when HandleKey returns its 1.
  EXPECT_EQ(canvas->native->HandleKey('a', 0, 0), 1);
  EXPECT_FALSE(koIsLiveHandle(dialog));
}

TEST_F(Events, FocusCallbacksAndTheLastFocusedElement) {
  Ihandle* first = Named(IupButton("1", nullptr), "first");
  Ihandle* second = Named(IupButton("2", nullptr), "second");
  for (Ihandle* b : {first, second}) IupSetAttributes(b, "GETFOCUS_CB=rec,KILLFOCUS_CB=rec");
  Ihandle* dialog = Shown(IupVbox(first, second, nullptr));
  IupSetAttributes(dialog, "GETFOCUS_CB=rec,KILLFOCUS_CB=rec");
  first->native->SetFocus();
  // Drops the line from the first button gaining the focus, so that just the change from first to
  // second is compared.
  g_seen.clear();
  second->native->SetFocus();
  // KILLFOCUS_CB gets an element argument, null here, and GETFOCUS_CB gets none. The loser is told
  // before the winner.
  EXPECT_EQ(g_seen, (std::vector<std::string>{"first nil", "second"}));
  EXPECT_EQ(koGetElementRef(dialog, "LASTFOCUS_IUPWIN"), second);
  g_seen.clear();
  // The dialog taking the focus hands it on to the element that had it.
  Window(dialog)->SetFocus();
  EXPECT_EQ(FocusTarget, second->native);
  // The focus passes through the dialog and is not simply kept: the second button loses it, the
  // dialog gains and loses it, and the button gets it back.
  EXPECT_EQ(g_seen, (std::vector<std::string>{"second nil", "dlg", "dlg nil", "second"}));
}

TEST_F(Events, ArrowsFromADialogHoldingTheFocusItselfStartAtItsEnds) {
  struct Case {
    int32_t key;
    const char* want;
  };
  // Down and Right start at the first button, Up and Left at the last, so the middle one is not
  // expected in these cases.
  const Case cases[] = {{KEY_DOWN, "b1"}, {KEY_RIGHT, "b1"}, {KEY_UP, "b3"}, {KEY_LEFT, "b3"}};
  for (const Case& c : cases) {
    Ihandle* dialog =
        Named(IupDialog(IupVbox(Named(IupButton("1", nullptr), "b1"), Named(IupButton("2", nullptr), "b2"),
                                Named(IupButton("3", nullptr), "b3"), nullptr)),
              "dlg");
    IupMap(dialog);
    // Nothing was focused in it yet, so the dialog keeps the focus.
    Window(dialog)->SetFocus();
    ASSERT_EQ(FocusTarget, Window(dialog));
    EXPECT_EQ(Window(dialog)->HandleKey(c.key, 1, 0), 1);
    EXPECT_EQ(NameOf(koElementOfTarget(FocusTarget)), c.want) << c.key;
    IupDestroy(dialog);
  }
}

TEST_F(Events, AKillFocusCbDestroyingItsDialogAsTheFocusMovesIsClean) {
  // The ways in which the focus can leave the button. The callback destroys the dialog while the
  // move is still under way, so the code doing the move must not use that dialog afterwards.
  struct Case {
    const char* what;
    void (*move)(Ihandle* first, Ihandle* second);
  };
  const Case cases[] = {
      {"focus set elsewhere", [](Ihandle*, Ihandle*) { koSetFocus(IupGetHandle("other")); }},
      {"its dialog hidden", [](Ihandle* first, Ihandle*) { koHide(first); }},
      {"another dialog shown", [](Ihandle*, Ihandle* second) { IupShowXY(second, 300, 300); }},
  };
  for (const Case& c : cases) {
    Ihandle* b = Named(IupButton("b", nullptr), "b");
    Ihandle* first = Shown(IupVbox(b, nullptr));
    Ihandle* second = Named(IupDialog(IupVbox(Named(IupButton("o", nullptr), "other"), nullptr)), "second");
    // The second dialog is mapped but not shown, because one case tests showing it. The case that
    // sets the focus in it needs it shown first.
    IupMap(second);
    if (std::string(c.what) == "focus set elsewhere") IupShowXY(second, 300, 300);
    b->native->SetFocus();
    // Only now: the set-up moved the focus too.
    IupSetAttribute(b, "KILLFOCUS_CB", "destroy-dialog");
    c.move(first, second);
    // The first dialog was destroyed by the callback, so it is just looked up here and the
    // clean-up destroys the second one alone.
    EXPECT_FALSE(koIsLiveHandle(first)) << c.what;
    EXPECT_EQ(PendingWindowDisposals(), 0u) << c.what;
    IupDestroy(second);
  }
}

TEST_F(Events, KAnyOfAButtonComesFirst) {
  struct Case {
    int answer;
    int handled;
    bool clicked;
  };
  // IUP_CONTINUE alone lets the key go on to press the button. IUP_IGNORE becomes 0, and the other
  // answers are returned unchanged with no click.
  const Case cases[] = {{IUP_IGNORE, 0, false}, {IUP_CONTINUE, 1, true}, {IUP_DEFAULT, IUP_DEFAULT, false},
                        {5, 5, false}};
  for (const Case& c : cases) {
    g_seen.clear();
    g_answers["b"] = c.answer;
    Ihandle* b = Named(IupButton("b", "rec"), "b");
    IupSetAttribute(b, "K_ANY", "rec");
    Ihandle* dialog = Shown(IupVbox(b, nullptr));
    b->native->SetFocus();
    EXPECT_EQ(b->native->HandleKey(KEY_ENTER, 1, 0), c.handled) << c.answer;
    // K_ANY comes first with key code 13, then the action without arguments. Both lines carry the
    // same name because both callbacks belong to the button.
    const std::vector<std::string> clicked{"b 13", "b"};
    EXPECT_EQ(g_seen == clicked, c.clicked) << c.answer;
    IupDestroy(dialog);
  }
}

TEST_F(Events, MenuPanMultilineAndPointerCommands) {
  Ihandle* edit = Named(IupMultiLine(nullptr), "edit");
  IupSetAttribute(edit, "CARET_CB", "rec");
  Ihandle* item = Named(IupItem("i", "rec"), "item");
  Ihandle* dialog = Named(IupDialog(IupVbox(edit, nullptr)), "dlg");
  // DEFAULTENTER holds a name, so it can be set before the button of that name exists.
  IupSetAttributes(dialog, "BEGINPAN_CB=rec,ENDPAN_CB=rec,HANDLE_VIRTUAL_DEFAULT=YES,DEFAULTENTER=ok");
  Ihandle* ok = Named(IupButton("ok", "rec"), "ok");
  // The dialog's first child is the box, so the button joins the edit there.
  IupAppend(IupGetNextChild(dialog, nullptr), ok);
  IupShowXY(dialog, 10, 10);
  // The edit reports its scroll position as it is laid out.
  g_seen.clear();
  GiupDialog* w = Window(dialog);
  // Reaching the bottom is reported to CARET_CB as 1 1 and reaching the top as 0 0.
  w->HandleCommand(edit->native->id, WNDCMD_BOTTOM, nullptr);
  w->HandleCommand(edit->native->id, WNDCMD_TOP, nullptr);
  CmdData pan;
  // The pan commands carry four floats, 1 to 4, which the callbacks receive in the same order.
  for (int i = 0; i < 4; ++i) pan.SetFloat(i, static_cast<float>(i + 1));
  w->HandleCommand(0, WNDCMD_PANBEGIN, &pan);
  w->HandleCommand(0, WNDCMD_PANEND, &pan);
  CmdData menu;
  koSetMenuItem(&menu, item);
  // The command carries the menu item itself, so its action runs although the item is in no menu.
  w->HandleCommand(0, WNDCMD_MENUACTION, &menu);
  // Starts at 9, so the 1 expected below can only have been written through the pointer. The
  // command also presses the default button, the "ok" at the end of the record.
  int32_t answer = 9;
  CmdData pointer;
  pointer.SetPointer(&answer);
  w->HandleCommand(0, WNDCMD_POINTERDEFAULT, &pointer);
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"edit 1 1", "edit 0 0", "dlg 1 2 3 4", "dlg 1 2 3 4", "item", "ok"}));
  // The item was not added to any tree, so it is destroyed on its own.
  IupDestroy(item);
}

TEST_F(Events, CommandsFromWidgetsThatAreNoDirectChildrenAreDropped) {
  Ihandle* b = Named(IupButton("b", "rec"), "b");
  Ihandle* dialog = Shown(IupVbox(b, nullptr));
  // A widget with no parent and no element. The window finds no child of that id and drops the
  // click, and the button that does have an action stays silent.
  GKWnd stray(nullptr, nullptr, WNDKIND_WINDOW, 0);
  Window(dialog)->HandleCommand(stray.id, WNDCMD_CLICK, nullptr);
  EXPECT_TRUE(g_seen.empty());
}

}  // namespace
}  // namespace eventstest
