// Drag and drop between elements: entering, moving over, leaving and
// dropping on the elements under the pointer, the source's continue query,
// feedback and result, the effect rule and the software cursor's images.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "gk/widgets/gmouse.h"
#include "iup/iup.h"
#include "iup/kodrag.h"
#include "iup/komap.h"
#include "iup/koshow.h"
#include "tests/iup/enginefixture.h"

namespace {

// Global because the callbacks are plain functions that cannot reach the fixture. SetUp clears it
// and Heard() empties it.
std::vector<std::string> g_dragHeard;
// What each callback answers, by its tag; -2 (no answer) when unset.
std::map<std::string, int> g_dragAnswers;

// Writes one line per call: the tag, the element's name and the arguments in order. Coordinates
// become "@" so that expectations do not depend on layout. For example, "enter A ref-2 @ @ 0 3" is
// a reference of LUA_NOREF (-2), a position, flags 0 and allowed effects 3.
int Hear(const char* tag, Ihandle* e, std::span<const Ivalue> args) {
  std::string line = std::string(tag) + " " + (IupGetName(e) ? IupGetName(e) : "?");
  for (const Ivalue& a : args) {
    if (a.kind == Ivalue::Kind::kInt) line += " " + std::to_string(a.i);
    if (a.kind == Ivalue::Kind::kReference) line += " ref" + std::to_string(a.ref);
    if (a.kind == Ivalue::Kind::kDouble) line += " @";  // the pointer's coordinates
  }
  g_dragHeard.push_back(line);
  auto answer = g_dragAnswers.find(tag);
  return answer == g_dragAnswers.end() ? IUP_DEFAULT : answer->second;
}

// The unary plus turns the captureless lambda into a plain function pointer. The tag must be a
// literal, since the lambda can capture nothing.
#define KO_DRAG_HEARER(tag) +[](Ihandle* e, std::span<const Ivalue> a) { return Hear(tag, e, a); }

class Drag : public enginetest::EngineTest {
 protected:
  // The dialog must be shown before a test starts, because CentreX and CentreY read native
  // widgets. The handle names are what Hear prints.
  void SetUp() override {
    EngineTest::SetUp();
    g_dragHeard.clear();
    g_dragAnswers.clear();
    IupSetFunction("enter", KO_DRAG_HEARER("enter"));
    IupSetFunction("over", KO_DRAG_HEARER("over"));
    IupSetFunction("leave", KO_DRAG_HEARER("leave"));
    IupSetFunction("drop", KO_DRAG_HEARER("drop"));
    IupSetFunction("query", KO_DRAG_HEARER("query"));
    IupSetFunction("feedback", KO_DRAG_HEARER("feedback"));
    IupSetFunction("result", KO_DRAG_HEARER("result"));
    a = Target(IupButton("A", nullptr), "A");
    b = Target(IupButton("B", nullptr), "B");
    IupSetHandle("A", a);
    IupSetHandle("B", b);
    // Only A gets the source callbacks. B is purely a target, so a drag started from B records no
    // query, feedback or result.
    for (const char* name : {"QUERYCONTINUEDRAG_CB=query", "GIVEFEEDBACK_CB=feedback", "DRAGRESULT_CB=result"})
      IupSetAttributes(a, name);
    dialog = IupDialog(IupHbox(a, b, nullptr));
    IupShow(dialog);
    g_mouse_cursor = &m_cursor;
  }
  void TearDown() override {
    // A drag left running is cancelled while its elements and the cursor still exist. The global
    // cursor pointer is then cleared because m_cursor dies with the fixture.
    koCancelDragDrop();
    g_mouse_cursor = nullptr;
    EngineTest::TearDown();
  }
  static Ihandle* Target(Ihandle* e, const char*) {
    IupSetAttributes(e, "DRAGENTER_CB=enter, DRAGOVER_CB=over, DRAGLEAVE_CB=leave, DROP_CB=drop");
    return e;
  }
  static float CentreX(Ihandle* e) { return e->native->x + e->native->width / 2; }
  static float CentreY(Ihandle* e) { return e->native->y + e->native->height / 2; }
  void MoveTo(Ihandle* e) { koDragMotion(CentreX(e), CentreY(e), 0); }
  void Start(int effects) {
    // koStartDrag takes its starting position from the software cursor, so the cursor has to be
    // over A first.
    m_cursor.SetCursorPosition(CentreX(a), CentreY(a));
    koStartDrag(nullptr, LUA_NOREF, koWidgetKey(a->native), effects);
  }
  // Swapping empties the log, so each call returns only what came since the last one. Tests also
  // call it just to discard lines.
  std::vector<std::string> Heard() {
    std::vector<std::string> out;
    out.swap(g_dragHeard);
    return out;
  }

  Ihandle* a = nullptr;
  Ihandle* b = nullptr;
  Ihandle* dialog = nullptr;
  // The order gives the cursor indexes that the tests expect, from 0 for "normal" to 4 for
  // "other".
  static constexpr const char* kImages[] = {"normal", "copy", "move", "link", "other", nullptr};
  static constexpr float kHotSpots[10] = {};
  GMouse m_cursor{kImages, kHotSpots};
};

TEST_F(Drag, ADragStartingOverItsSourceEntersItAtOnce) {
  Start(3);
  EXPECT_TRUE(koDragInProgress());
  EXPECT_EQ(Heard(), (std::vector<std::string>{"enter A ref-2 @ @ 0 3", "feedback A 1"}));
  EXPECT_EQ(koDragState().target, koWidgetKey(a->native));
}

TEST_F(Drag, TheEffectRuleAndTheCursor) {
  struct Case {
    int effects;
    int answer;
    int effect;  // what the feedback is told
    int cursor;
  };
  // An answer counts only if the source allows it. With 3 allowed, 4 shares no bit with it and the
  // effect falls back to 1, while 2 is kept and shows image 2. The combined effect 6 has no image
  // of its own, so -1 marks a cursor that stays unchanged.
  const Case cases[] = {{3, 4, 1, 1}, {3, 2, 2, 2}, {15, 4, 4, 3}, {15, 8, 8, 4}, {3, -1, 1, 1}, {3, 0, 1, 1},
                        {6, 6, 6, -1}};
  for (const Case& c : cases) {
    g_dragAnswers["enter"] = c.answer;
    m_cursor.SelectCursor(0);
    Start(c.effects);
    const std::vector<std::string> heard = Heard();
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[1], "feedback A " + std::to_string(c.effect)) << c.answer;
    EXPECT_EQ(m_cursor.CurrentIndex(), c.cursor < 0 ? 0 : c.cursor) << c.answer;
    koCancelDragDrop();
    EXPECT_EQ(m_cursor.CurrentIndex(), 0);
    Heard();
  }
  // A source showing its own feedback keeps the cursor.
  g_dragAnswers["feedback"] = 1;
  // Answering 2 would normally select image 2, so an index still at 0 shows that the feedback
  // answer of 1 held it back.
  g_dragAnswers["enter"] = 2;
  m_cursor.SelectCursor(0);
  Start(3);
  EXPECT_EQ(m_cursor.CurrentIndex(), 0);
}

TEST_F(Drag, MovingFromAToBLeavesAThenEntersB) {
  Start(1);
  Heard();
  // A was already entered when the drag started, so this motion is heard as "over" and not as a
  // second "enter".
  MoveTo(a);
  MoveTo(b);
  koDragMotion(-500, -500, 0);  // nothing there
  EXPECT_EQ(Heard(), (std::vector<std::string>{"over A @ @ 0 1", "feedback A 1", "leave A", "enter B ref-2 @ @ 0 1",
                                               "feedback A 1", "leave B", "feedback A 1"}));
  EXPECT_EQ(koDragState().target, nullptr);
}

TEST_F(Drag, ADropAnswerDropsOnTheTargetAndReportsItsEffect) {
  g_dragAnswers["query"] = 2;
  g_dragAnswers["drop"] = 2;
  Start(3);
  MoveTo(b);
  Heard();
  EXPECT_EQ(koDragButton(CentreX(b), CentreY(b), 8), 0);
  // The query gets the flags, 8, after a 0. The result carries the 2 that DROP_CB answered, not
  // the allowed effects, 3.
  EXPECT_EQ(Heard(), (std::vector<std::string>{"query A 0 8", "drop B ref-2 @ @ 8 3", "result A 2"}));
  EXPECT_FALSE(koDragInProgress());
  EXPECT_EQ(m_cursor.CurrentIndex(), 0);
  EXPECT_EQ(koDragState().source, nullptr);
  EXPECT_EQ(koDragState().reference, LUA_NOREF);
}

// A drop is decided before DROP_CB runs: the callback runs with the drag
// over (no more input reaches it, the cursor shows no effect), and the
// source hears its answer once, after it; a drag the callback begins takes
// over, and the one that dropped is not reported.
bool g_startsAnother = false;

// Records the drag state and cursor as seen from inside the callback. It returns 2 whatever
// g_dragAnswers holds for "drop".
int DropLooking(Ihandle* e, std::span<const Ivalue> args) {
  Hear("drop", e, args);
  g_dragHeard.push_back(std::string("in progress ") + (koDragInProgress() ? "yes" : "no") + ", cursor " +
                        std::to_string(g_mouse_cursor->CurrentIndex()));
  if (g_startsAnother) koStartDrag(nullptr, LUA_NOREF, koWidgetKey(IupGetHandle("B")->native), 1);
  return 2;
}

TEST_F(Drag, ADropsCallbackRunsWithTheDragOverAndTheSourceHearsItsAnswerOnceAfterIt) {
  IupSetFunction("drop", DropLooking);
  g_dragAnswers["query"] = 2;
  // Makes the cursor show image 2 over B, so that the "cursor 0" heard inside the callback proves
  // it was reset beforehand.
  g_dragAnswers["enter"] = 2;
  g_dragAnswers["over"] = 2;
  for (const bool another : {false, true}) {
    SCOPED_TRACE(another);
    g_startsAnother = another;
    // Start puts the software cursor over A, and MoveTo reports a position without moving it. That
    // is why a drag begun in the callback enters A although the drop was on B.
    Start(3);
    MoveTo(b);
    EXPECT_EQ(m_cursor.CurrentIndex(), 2);
    Heard();
    EXPECT_EQ(koDragButton(CentreX(b), CentreY(b), 8), 0);
    std::vector<std::string> heard = {"query A 0 8", "drop B ref-2 @ @ 8 3", "in progress no, cursor 0"};
    // The new drag starts where the software cursor is: over A.
    if (another)
      heard.push_back("enter A ref-2 @ @ 0 1");
    else
      heard.push_back("result A 2");
    EXPECT_EQ(Heard(), heard);
    EXPECT_EQ(koDragInProgress(), another);
    koCancelDragDrop();
    Heard();
  }
  g_startsAnother = false;
}

TEST_F(Drag, TheContinueAnswers) {
  struct Case {
    int query;
    int returned;
    std::vector<std::string> heard;
    bool active;
  };
  // 1 and the unknown -7 continue the drag, and the call returns the feedback's answer, 5. 3
  // cancels: the target is left, the source hears 1 and the call returns 0. 9 is handed back as it
  // is, with no further callback and the drag still on.
  const Case cases[] = {
      {1, 5, {"query A 0 8", "over A @ @ 8 1", "feedback A 1"}, true},
      {-7, 5, {"query A 0 8", "over A @ @ 8 1", "feedback A 1"}, true},
      {3, 0, {"query A 0 8", "leave A", "result A 1"}, false},
      {9, 9, {"query A 0 8"}, true},
  };
  for (const Case& c : cases) {
    g_dragAnswers["query"] = c.query;
    g_dragAnswers["feedback"] = 5;
    Start(1);
    Heard();
    EXPECT_EQ(koDragButton(CentreX(a), CentreY(a), 8), c.returned) << c.query;
    EXPECT_EQ(Heard(), c.heard) << c.query;
    EXPECT_EQ(koDragInProgress(), c.active) << c.query;
    koCancelDragDrop();
    Heard();
  }
}

TEST_F(Drag, WithoutAContinueQueryOnlyCancelEndsIt) {
  IupSetAttribute(a, "QUERYCONTINUEDRAG_CB", nullptr);
  Start(1);
  // No combination of flags ends the drag by itself. The cast is needed because 0x80000009 does
  // not fit a positive int32_t.
  for (int32_t flags : {9, 8, static_cast<int32_t>(0x80000009u)}) EXPECT_NE(koDragButton(CentreX(a), CentreY(a), flags), 0);
  EXPECT_TRUE(koDragInProgress());
  Heard();
  koCancelDragDrop();
  EXPECT_EQ(Heard(), (std::vector<std::string>{"leave A", "result A 1"}));
  EXPECT_FALSE(koDragInProgress());
  // Cancelling when no drag is running does nothing, which lets TearDown do it unconditionally.
  koCancelDragDrop();
  EXPECT_TRUE(Heard().empty());
}

TEST_F(Drag, ASourceGoingAwayMidDragIsNoLongerAsked) {
  Start(1);
  MoveTo(b);
  Heard();
  // Destroys both the source A and the current target B. Later input must not reach either
  // element, so no leave or result is heard even on cancel.
  IupDestroy(dialog);
  koDragMotion(0, 0, 0);
  EXPECT_EQ(koDragButton(0, 0, 8), 1);
  koCancelDragDrop();
  EXPECT_TRUE(Heard().empty());
}

}  // namespace
