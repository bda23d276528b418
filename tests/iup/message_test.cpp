// The message box: its lines, its button's name while it is up, and the
// button's callback.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "gk/runcontrol.h"
#include "iup/imessage.h"
#include "iup/itypes.h"
#include "iup/iup.h"
#include "iup/komap.h"
#include "iup/koshow.h"
#include "tests/iup/enginefixture.h"

namespace {

using enginetest::EngineTest;

// Each test looks at the message box from inside IupMessage. It stores a lambda here and calls
// IupMessage, whose popup loop the fixture has replaced with LookOnce; that runs the lambda one
// time and returns, so the box comes down again without a user. The button's name resolves only
// while the box is up, so the lambda looks up its elements itself and leaves results in locals of
// the test for checking afterwards.
std::function<void()> g_whileUp;

// The user: looks at the box once, then leaves the loop.
void LookOnce(const LoopLeave*) {
  if (g_whileUp) g_whileUp();
}

// Walks the tree depth first through firstchild and brother and counts e itself too. The element
// must not be null, since its type is read before anything else.
int CountLabels(Ihandle* e) {
  int n = e->type == LABEL_ ? 1 : 0;
  for (Ihandle* c = e->firstchild; c; c = c->brother) n += CountLabels(c);
  return n;
}

class Message : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // koSetPopupLoop hands back the loop it replaces, which TearDown needs to put it back.
    before = koSetPopupLoop(LookOnce);
  }
  void TearDown() override {
    koSetPopupLoop(before);
    // The lambdas capture locals of the test body by reference, and those are gone by now, so none
    // may stay behind to be called.
    g_whileUp = nullptr;
    EngineTest::TearDown();
  }
  KoPopupLoop before = nullptr;
};

TEST_F(Message, OneLabelPerLineWithoutATrailingEmptyOne) {
  // A newline at the end closes its line and opens no new one, so "a\n" has one label, while the
  // empty line inside "a\n\nb" keeps its own and makes three. Empty and null text give a box with
  // a button and no label.
  const std::pair<const char*, int> cases[] = {{"a\nb", 2}, {"a\n", 1}, {"a\n\nb", 3}, {"", 0}, {nullptr, 0}};
  for (const auto& [text, labels] : cases) {
    // No case expects -1, so a lambda that never ran, or that stopped at the ASSERT below, fails
    // the comparison after IupMessage.
    int seen = -1;
    g_whileUp = [&] {
      Ihandle* button = IupGetHandle("IupMessageOkButton");
      ASSERT_NE(button, nullptr);
      seen = CountLabels(IupGetDialog(button));
    };
    IupMessage("title", text);
    EXPECT_EQ(seen, labels) << (text ? text : "(null)");
    EXPECT_EQ(IupGetHandle("IupMessageOkButton"), nullptr);
  }
}

TEST_F(Message, TheButtonSetsStatusAndClosesTheDialog) {
  std::string status;
  // Both flags start at the opposite of what is expected, so the checks below fail if the lambda
  // does not run.
  bool shownBefore = false, shownAfter = true;
  g_whileUp = [&] {
    Ihandle* button = IupGetHandle("IupMessageOkButton");
    Ihandle* dialog = IupGetDialog(button);
    shownBefore = dialog->native->IsShown();
    EXPECT_STREQ(IupGetAttribute(dialog, "DEFAULTENTER"), "IupMessageOkButton");
    Icallback action = IupGetFunction(IupGetAttribute(button, "ACTION"));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action(button, {}), IUP_CLOSE);
    // The callback only answers IUP_CLOSE. The closing is done here through the button's widget,
    // after which STATUS is set and the dialog's window is hidden, though the dialog element can
    // still be read.
    koCloseDialog(button->native);
    const char* value = IupGetAttribute(dialog, "STATUS");
    status = value ? value : "";
    shownAfter = dialog->native->IsShown();
  };
  IupMessage(nullptr, "text");
  EXPECT_TRUE(shownBefore);
  EXPECT_EQ(status, "1");
  EXPECT_FALSE(shownAfter);
  // An element that sits in no dialog gets the same answer, so the callback must cope with finding
  // none.
  EXPECT_EQ(iupMessageOk(IupLabel("no dialog"), {}), IUP_CLOSE);
}

TEST_F(Message, TheDialogIsAFixedBoxUnderTheGlobalParent) {
  IupSetGlobal("PARENTDIALOG", "main dialog");
  std::vector<std::string> seen;
  g_whileUp = [&] {
    Ihandle* button = IupGetHandle("IupMessageOkButton");
    Ihandle* dialog = IupGetDialog(button);
    // The order of these pairs is the order of the expected list at the end of the test; change
    // both together.
    for (const auto& [e, name] : std::initializer_list<std::pair<Ihandle*, const char*>>{
             {button, "TITLE"}, {button, "ACTION"}, {dialog, "TITLE"}, {dialog, "RESIZE"}, {dialog, "MINBOX"},
             {dialog, "DEFAULTESC"}, {dialog, "PARENTDIALOG"}}) {
      const char* value = IupGetAttribute(e, name);
      seen.emplace_back(value ? value : "(null)");
    }
  };
  IupMessage("Note", "text");
  // The global outlives the box, so it is cleared before the check and later message boxes get no
  // parent from it.
  IupSetGlobal("PARENTDIALOG", nullptr);
  EXPECT_EQ(seen, (std::vector<std::string>{"Ok", "iup_cb_ok", "Note", "NO", "NO", "IupMessageOkButton",
                                             "main dialog"}));
}

TEST_F(Message, AScriptDestroyingTheBoxWhileItIsUpLeavesNothingBehind) {
  // The dialog is already gone when the loop returns, so IupMessage must not rely on the element
  // it made still being there.
  g_whileUp = [] { IupDestroy(IupGetDialog(IupGetHandle("IupMessageOkButton"))); };
  IupMessage("t", "gone");
  EXPECT_EQ(IupGetHandle("IupMessageOkButton"), nullptr);
}

}  // namespace
