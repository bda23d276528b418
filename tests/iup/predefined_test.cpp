// The ready-made dialogs, with a popup loop that acts as the user: the list
// selection, the alarm, the data entry form and the text editor.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gk/runcontrol.h"
#include "gk/widgets/gktextlistbox.h"
#include "iup/giupdialog.h"
#include "iup/imessage.h"
#include "iup/ipredefined.h"
#include "iup/itable.h"
#include "iup/itypes.h"
#include "iup/iup.h"
#include "iup/komap.h"
#include "iup/komaps.h"
#include "iup/konative.h"
#include "iup/koshow.h"
#include "platform/clock.h"
#include "tests/iup/enginefixture.h"

namespace predefinedtest {
namespace {

using enginetest::EngineTest;

// Runs the ready-made modal dialogs without a real user. Each test stores a lambda here and then
// calls a dialog function, which blocks in its popup loop; the fixture has replaced that loop with
// one that runs the lambda once while the dialog is up. The lambda finds windows through the
// registered button names, sends keys or notifications, and copies out what it sees, since the
// dialog's names may be gone once the call returns. The test then checks the answer and the
// copies.
std::function<void()> g_user;

// Returns after one action without looking at the leave request, so the lambda has to do
// everything that decides the answer. An empty g_user is skipped, which leaves the dialog
// unanswered.
void ActOnce(const LoopLeave*) {
  if (g_user) g_user();
}

Ihandle* Handle(const char* name) { return IupGetHandle(name); }

// The element's own value, as the dialog stored it.
std::string Own(Ihandle* e, const char* name) {
  // Reads the element's own table rather than asking IupGetAttribute. A missing entry becomes
  // "(null)", because a std::string must not be built from a null pointer and the text can be
  // compared in a list.
  const char* v = static_cast<const char*>(iupTableGet(e->env, name));
  return v ? v : "(null)";
}

// Gives null when the name is not registered, the button has no dialog, or the dialog's window is
// missing or of another class; dynamic_cast passes a null pointer through.
GiupDialog* WindowOf(const char* buttonName) {
  Ihandle* button = Handle(buttonName);
  Ihandle* dialog = button ? IupGetDialog(button) : nullptr;
  return dialog ? dynamic_cast<GiupDialog*>(dialog->native) : nullptr;
}

// A key pressed and released on the dialog holding the named button.
void Key(const char* buttonName, int32_t key) {
  GiupDialog* window = WindowOf(buttonName);
  // A failed ASSERT returns from this helper only; the calling lambda goes on.
  ASSERT_NE(window, nullptr) << buttonName;
  window->HandleKey(key, 1, 0);
  window->HandleKey(key, 0, 0);
}

// Walks the dialog's tree with an explicit stack and returns the first list it meets. Later
// siblings are visited first, which does not matter while a dialog holds a single list.
Ihandle* ListOf(const char* buttonName) {
  Ihandle* dialog = IupGetDialog(Handle(buttonName));
  std::vector<Ihandle*> todo{dialog};
  while (!todo.empty()) {
    Ihandle* e = todo.back();
    todo.pop_back();
    if (e->type == LIST_) return e;
    for (Ihandle* c = e->firstchild; c; c = c->brother) todo.push_back(c);
  }
  return nullptr;
}

GKTextListbox* Rows(const char* buttonName) {
  Ihandle* list = ListOf(buttonName);
  return list ? dynamic_cast<GKTextListbox*>(list->native) : nullptr;
}

// Swaps in the acting loop and freezes the clock, so that time between two clicks passes only
// through StepClock. Teardown puts the loop and language back and clears g_user, whose lambda
// refers to locals of a test that has ended.
class Predefined : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    before = koSetPopupLoop(ActOnce);
    plat::FreezeClock(100000);
  }
  void TearDown() override {
    plat::ThawClock();
    IupSetLanguage("ENGLISH");
    koSetPopupLoop(before);
    g_user = nullptr;
    EngineTest::TearDown();
  }
  KoPopupLoop before = nullptr;
};

TEST_F(Predefined, AListDialogShowsAtMost999Items) {
  std::vector<std::string> texts;
  for (int i = 0; i < 1500; ++i) texts.push_back("item " + std::to_string(i + 1));
  std::vector<const char*> items;
  // The pointers are taken only once texts is complete, because a growing vector moves its strings
  // and could leave earlier c_str results dangling.
  for (const std::string& t : texts) items.push_back(t.c_str());
  // Stays -1 if the lambda never runs, which fails the check on the count.
  int rows = -1;
  g_user = [&] {
    GKTextListbox* list = Rows("IupListOkButton");
    ASSERT_NE(list, nullptr);
    rows = list->ItemCount();
    Key("IupListOkButton", KEY_ENTER);
  };
  EXPECT_EQ(IupListDialog(1, "t", 1500, items.data(), 1, 10, 5, nullptr), 0);
  EXPECT_EQ(rows, 999);
  // The button's name is gone once the call has returned, so the next dialog can register it
  // afresh.
  EXPECT_EQ(Handle("IupListOkButton"), nullptr);
}

TEST_F(Predefined, SingleSelectionAnswers) {
  const char* items[] = {"a", "b", "c", "d"};
  struct Case {
    const char* what;
    // Counted from one, while the result counts from zero: initial 3 confirmed untouched gives 2,
    // and -1 means cancelled.
    int initial;
    std::function<void()> user;
    int result;
  };
  const Case cases[] = {
      {"OK untouched, initial 0 counts as 1", 0, [] { Key("IupListOkButton", KEY_ENTER); }, 0},
      {"OK untouched, initial 3", 3, [] { Key("IupListOkButton", KEY_ENTER); }, 2},
      {"Cancel", 2, [] { Key("IupListOkButton", KEY_ESCAPE); }, -1},
      {"double click on item 3 within 500 ms", 1,
       [] {
         Rows("IupListOkButton")->Notify(2, WNDCMD_LISTSELECT);
         // 300 ms lies within the 500 ms limit, so the second notification confirms the dialog and
         // no Enter is needed.
         plat::StepClock(300);
         Rows("IupListOkButton")->Notify(2, WNDCMD_LISTACTIVATE);
       },
       2},
      {"two selections of item 3 far apart, then OK", 1,
       [] {
         Rows("IupListOkButton")->Notify(2, WNDCMD_LISTSELECT);
         // 600 ms is past the limit, so the activation only selects the item again. The dialog
         // must still be shown, and Enter then answers 2.
         plat::StepClock(600);
         Rows("IupListOkButton")->Notify(2, WNDCMD_LISTACTIVATE);
         ASSERT_NE(WindowOf("IupListOkButton"), nullptr);
         EXPECT_TRUE(WindowOf("IupListOkButton")->IsShown());
         Key("IupListOkButton", KEY_ENTER);
       },
       2},
      {"item 2 chosen, then Cancel", 1,
       [] {
         Rows("IupListOkButton")->Notify(1, WNDCMD_LISTSELECT);
         Key("IupListOkButton", KEY_ESCAPE);
       },
       -1},
  };
  for (const Case& c : cases) {
    // Ten seconds separate the cases, so that a click in one cannot pair up with a click in the
    // next as a double click.
    plat::StepClock(10000);
    std::string selected;
    g_user = [&] {
      // Read before the user acts, so it holds the initial selection; an initial 0 shows up as
      // "1".
      selected = IupGetAttribute(ListOf("IupListOkButton"), "VALUE");
      c.user();
    };
    EXPECT_EQ(IupListDialog(1, "t", 4, items, c.initial, 10, 4, nullptr), c.result) << c.what;
    EXPECT_EQ(selected, std::to_string(c.initial < 1 ? 1 : c.initial)) << c.what;
  }
}

TEST_F(Predefined, MultipleSelectionReturnsTheMarksEdited) {
  const char* items[] = {"a", "b", "c"};
  // One mark per item, used for input and output: 1, 0, 1 is shown as "+-+". Selecting items 0 and
  // 1 flips both, which leaves 0, 1, 1.
  int marks[3] = {1, 0, 1};
  std::string shown;
  g_user = [&] {
    shown = IupGetAttribute(ListOf("IupListOkButton"), "VALUE");
    Rows("IupListOkButton")->Notify(0, WNDCMD_LISTSELECT);
    Rows("IupListOkButton")->Notify(1, WNDCMD_LISTSELECT);
    Key("IupListOkButton", KEY_ENTER);
  };
  // With several selections allowed, OK answers 1 rather than an index; the choice itself comes
  // back in marks.
  EXPECT_EQ(IupListDialog(2, "t", 3, items, 1, 10, 1, marks), 1);
  EXPECT_EQ(shown, "+-+");
  EXPECT_EQ(marks[0], 0);
  EXPECT_EQ(marks[1], 1);
  EXPECT_EQ(marks[2], 1);
}

// The list's size: its columns in quarters of a character, five a column,
// and its lines in eighths of a line, nine a line and four more (a single
// line: two lines' height), in pixels of the list's font.
TEST_F(Predefined, TheListDialogsLayout) {
  // The null item stores no text under "2", yet "c" keeps position 3.
  const char* items[] = {"a", nullptr, "c"};
  std::vector<std::string> seen;
  std::string sixLines;
  g_user = [&] {
    Ihandle* list = ListOf("IupListOkButton");
    int cw = 0, ch = 0;
    koGetCharSize(list, &cw, &ch);
    ASSERT_GT(cw, 1);
    ASSERT_GT(ch, 1);
    // Multiplying before dividing keeps the quarters exact. With characters 8 by 16 pixels, twelve
    // columns give 12 * 5 * 8 / 4 = 120, and the single line gives 2 * 16 = 32.
    const std::string expected = std::to_string(12 * 5 * cw / 4) + "x" + std::to_string(2 * ch);
    EXPECT_EQ(Own(list, "SIZE"), expected);
    // The order in which these names are read must match the expected list after the call.
    for (const char* name : {"1", "2", "3", "ACTION"}) seen.push_back(Own(list, name));
    Ihandle* dialog = IupGetDialog(list);
    for (const char* name : {"TITLE", "RESIZE", "DEFAULTENTER", "DEFAULTESC"}) seen.push_back(Own(dialog, name));
    seen.push_back(Own(Handle("IupListOkButton"), "TITLE"));
    seen.push_back(Own(Handle("IupListCancelButton"), "TITLE"));
    Key("IupListOkButton", KEY_ESCAPE);
  };
  IupListDialog(1, "Pick", 3, items, 1, 12, 1, nullptr);
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "(null)", "c", "iup_cb_lista", "Pick", "NO", "IupListOkButton",
                                            "IupListCancelButton", "OK", "Cancel"}));

  // Six lines of twenty columns: room for six of its rows.
  g_user = [&] {
    Ihandle* list = ListOf("IupListOkButton");
    int cw = 0, ch = 0;
    koGetCharSize(list, &cw, &ch);
    sixLines = Own(list, "SIZE");
    // Six lines make 6 * 9 + 4 = 58 eighths, so a character height of 16 gives 58 * 16 / 8 = 116
    // pixels.
    EXPECT_EQ(sixLines, std::to_string(20 * 5 * cw / 4) + "x" + std::to_string((6 * 9 + 4) * ch / 8));
    Key("IupListOkButton", KEY_ESCAPE);
  };
  IupListDialog(1, "Pick", 3, items, 1, 20, 6, nullptr);
  // Fails if the second lambda never ran, since its own checks would then be skipped silently.
  EXPECT_NE(sixLines, "");
}

TEST_F(Predefined, ButtonsInAnotherLanguage) {
  IupSetLanguage("PORTUGUESE");
  std::string ok, cancel;
  g_user = [&] {
    ok = IupGetAttribute(Handle("IupGetTextOkButton"), "TITLE");
    cancel = IupGetAttribute(Handle("IupGetTextCancelButton"), "TITLE");
    Key("IupGetTextOkButton", KEY_ESCAPE);
  };
  char text[8] = "x";
  EXPECT_EQ(IupGetText("t", text, sizeof text), -1);
  EXPECT_EQ(ok, "Confirma");
  EXPECT_EQ(cancel, "Cancela");
}

TEST_F(Predefined, AnAlarmShowsItsGivenButtonsAndEscapePressesTheLast) {
  // Both start as the opposite of what is expected, so a lambda that never runs cannot pass.
  bool second = true, third = false;
  int lines = 0;
  g_user = [&] {
    second = Handle("IupAlarmButton2") != nullptr;
    third = Handle("IupAlarmButton3") != nullptr;
    std::vector<Ihandle*> todo{IupGetDialog(Handle("IupAlarmButton1"))};
    while (!todo.empty()) {
      Ihandle* e = todo.back();
      todo.pop_back();
      if (e->type == LABEL_) ++lines;
      for (Ihandle* c = e->firstchild; c; c = c->brother) todo.push_back(c);
    }
    Key("IupAlarmButton1", KEY_ESCAPE);
  };
  // The missing second button leaves a gap but does not renumber the third: Escape answers 3
  // although two buttons are shown. The newline at the end of the message adds no third label.
  EXPECT_EQ(IupAlarm("t", "first\nsecond\n", "one", nullptr, "three"), 3);
  EXPECT_FALSE(second);
  EXPECT_TRUE(third);
  EXPECT_EQ(lines, 2);
  g_user = [] { Key("IupAlarmButton1", KEY_ENTER); };
  EXPECT_EQ(IupAlarm(nullptr, nullptr, "only", nullptr, nullptr), 1);
  // No user is needed here: without a first button the call answers 0, even though a second one is
  // given.
  g_user = nullptr;
  EXPECT_EQ(IupAlarm("t", "m", nullptr, "two", nullptr), 0);
}

TEST_F(Predefined, AnAlarmButtonClickedGivesItsNumber) {
  g_user = [] {
    Ihandle* two = Handle("IupAlarmButton2");
    ASSERT_NE(two, nullptr);
    // Delivers the click as a command to the dialog's window, carrying the id of the button's
    // window.
    IupGetDialog(two)->native->HandleCommand(two->native->id, WNDCMD_CLICK, nullptr);
  };
  EXPECT_EQ(IupAlarm("t", "m", "one", "two", "three"), 2);
}

TEST_F(Predefined, DataEntryUpdatesTheValuesOnCancelToo) {
  const int lengths[2] = {5, 8};
  const int columns[2] = {10, 20};
  const char* labels[2] = {"Name", "Town"};
  char first[] = "ann";
  char second[] = "rome";
  // The call replaces these pointers, so the arrays first and second serve only as initial texts.
  char* values[2] = {first, second};
  std::vector<std::string> seen, widths;
  g_user = [&] {
    Ihandle* dialog = IupGetDialog(Handle("iupDataEntryOkButton"));
    std::vector<Ihandle*> texts;
    std::vector<Ihandle*> todo{dialog};
    while (!todo.empty()) {
      // Taken from the front, so the walk is breadth first and keeps siblings in order; texts[0]
      // has to be the "Name" field. A stack, as in ListOf, would reverse them.
      Ihandle* e = todo.front();
      todo.erase(todo.begin());
      if (e->type == TEXT_) texts.push_back(e);
      for (Ihandle* c = e->firstchild; c; c = c->brother) todo.push_back(c);
    }
    ASSERT_EQ(texts.size(), 2u);
    // A field is as wide as its columns and one more character.
    int cw = 0, ch = 0;
    koGetCharSize(texts[0], &cw, &ch);
    ASSERT_GT(cw, 1);
    // Ten and twenty columns plus one each; a character 8 pixels wide gives 88 and 168.
    widths = {std::to_string(11 * cw), std::to_string(21 * cw)};
    for (Ihandle* t : texts)
      for (const char* name : {"VALUE", "SIZE", "NC"}) seen.push_back(Own(t, name));
    // Only the second field is edited, so the results show one changed and one unchanged value.
    IupSetAttribute(texts[1], "VALUE", "oslo");
    Key("iupDataEntryOkButton", KEY_ESCAPE);
  };
  EXPECT_EQ(iupDataEntry(2, lengths, columns, "Form", labels, values), -1);
  ASSERT_EQ(widths.size(), 2u);
  EXPECT_EQ(seen, (std::vector<std::string>{"ann", widths[0], "5", "rome", widths[1], "8"}));
  EXPECT_STREQ(values[0], "ann");
  EXPECT_STREQ(values[1], "oslo");
  // Even the unchanged value comes back as a new string. The caller owns both and releases them
  // with free.
  EXPECT_NE(values[0], first);
  std::free(values[0]);
  std::free(values[1]);
}

TEST_F(Predefined, GetTextCopiesBackOnOkWithinTheBuffer) {
  struct Case {
    const char* typed;
    int key;
    int result;
    const char* after;
  };
  const Case cases[] = {{"short", KEY_ENTER, 1, "short"},
                        {"a much longer text", KEY_ENTER, 1, "a much "},
                        {"ignored", KEY_ESCAPE, -1, "start"}};
  for (const Case& c : cases) {
    // Made anew for each case. Eight bytes hold seven characters and the terminator, so "a much
    // longer text" is cut to "a much ", with its trailing space.
    char buffer[8] = "start";
    std::string initial;
    g_user = [&] {
      Ihandle* dialog = IupGetDialog(Handle("IupGetTextOkButton"));
      // Relies on the editor being the first child of the dialog's first child; the type check
      // below stops the lambda if that layout changes.
      Ihandle* editor = dialog->firstchild->firstchild;
      ASSERT_EQ(editor->type, MULTILINE_);
      initial = IupGetAttribute(editor, "VALUE");
      IupSetAttribute(editor, "VALUE", c.typed);
      Key("IupGetTextOkButton", c.key);
    };
    EXPECT_EQ(IupGetText("t", buffer, sizeof buffer), c.result) << c.typed;
    EXPECT_EQ(initial, "start");
    EXPECT_STREQ(buffer, c.after) << c.typed;
  }
}

TEST_F(Predefined, AScriptDestroyingTheDialogWhileItIsUpCountsAsCancel) {
  const char* items[] = {"a"};
  // The dialog is destroyed from inside its own popup loop, so the call must notice on return that
  // it is gone and not read a selection from it.
  g_user = [] { IupDestroy(IupGetDialog(Handle("IupListOkButton"))); };
  EXPECT_EQ(IupListDialog(1, "t", 1, items, 1, 5, 1, nullptr), -1);
  char buffer[4] = "abc";
  g_user = [] { IupDestroy(IupGetDialog(Handle("IupGetTextOkButton"))); };
  EXPECT_EQ(IupGetText("t", buffer, sizeof buffer), -1);
  // No text is copied back when the dialog went away, just as on Cancel.
  EXPECT_STREQ(buffer, "abc");
}

TEST_F(Predefined, EnterInTheMessageBoxSetsStatus) {
  std::string status;
  g_user = [&] {
    // The dialog is looked up before the key is pressed and examined inside the loop, where it is
    // already hidden but still exists, so STATUS can be read.
    Ihandle* dialog = IupGetDialog(Handle("IupMessageOkButton"));
    Key("IupMessageOkButton", KEY_ENTER);
    const char* v = IupGetAttribute(dialog, "STATUS");
    status = v ? v : "";
    EXPECT_FALSE(dialog->native->IsShown());
  };
  IupMessage("t", "m");
  EXPECT_EQ(status, "1");
}

}  // namespace
}  // namespace predefinedtest
