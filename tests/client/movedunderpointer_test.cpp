// A hovered button that the toolkit moves while no input is being
// dispatched (a position box placing its children again, a control scrolled
// into view and back, an animation at once or over the frames, a shown
// dialog shown elsewhere) stops being hovered, and the callbacks that end
// (its leave, and the focus ones a leave callback sets off) may end anything:
// its dialog, its box, the button itself, the child after it, or the whole
// toolkit. The mover goes on over what is left and nothing it held is used
// once gone; the pointer still works afterwards.
//
// Each row is a test of its own, so that a sanitizer report names the row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/frame/renderframe.h"
#include "client/input/inputdispatch.h"
#include "gk/gameclock.h"
#include "gk/widgets/gkwnd.h"
#include "gk/widgets/windowdisposal.h"
#include "iup/ihandle.h"
#include "tests/client/elementscripttest.h"

namespace movedunderpointer {

struct Mover {
  const char* name;
  const char* box;     // the box holding the buttons, named box
  const char* before;  // run before the hover is made (unarmed)
  const char* move;    // moves b1 (or its dialog) away from the pointer
  bool frames;         // the move goes on over drawn frames
};

const Mover kMovers[] = {
    {"CboxRefresh", "box = iup.cbox{rastersize = '500x300'}", "",
     "b1.cy = 220 iup.SetAttribute(box.handle, 'REFRESH', 'YES')", false},
    {"ForceControlVisible", "box = iup.vbox{}", "", "iup.ForceControlVisible(b1.handle, 600, 700)", false},
    {"EndForceControlVisible", "box = iup.vbox{}", "iup.ForceControlVisible(b1.handle, 600, 700)",
     "iup.EndForceControlVisible(b1.handle)", false},
    {"AnimateAtOnce", "box = iup.vbox{}", "", "iup.Animate(b1.handle, nil, nil, nil, nil, b1x, b1y + 200, nil, nil, 0)",
     false},
    {"AnimateOverFrames", "box = iup.vbox{}", "",
     "iup.Animate(b1.handle, nil, nil, nil, nil, b1x, b1y + 200, nil, nil, 100)", true},
    {"ShowXY", "box = iup.vbox{}", "", "iup.ShowXY(d.handle, 700, 500)", false},
};

// The callback that ends something: the button's leave, or the focus
// callback of the text a leave callback takes the focus to or from.
struct Trigger {
  const char* name;
  const char* set;  // sets the callbacks; end() ends the row's thing once armed
};

const Trigger kTriggers[] = {
    {"Leave", "on(b1, 'button', 'leavewindow_cb', end_)"},
    {"KillFocusFromLeave",
     "iup.SetFocus(t.handle) on(t, 'text', 'killfocus_cb', end_) "
     "on(b1, 'button', 'leavewindow_cb', function() if armed then iup.SetFocus(b3.handle) end end)"},
    {"GetFocusFromLeave",
     "iup.SetFocus(b3.handle) on(t, 'text', 'getfocus_cb', end_) "
     "on(b1, 'button', 'leavewindow_cb', function() if armed then iup.SetFocus(t.handle) end end)"},
};

struct Ending {
  const char* name;
  const char* call;
  const char* gone;  // what is no longer valid afterwards
};

const Ending kEndings[] = {
    {"Dialog", "iup.Destroy(d.handle)", "d"},
    {"Box", "iup.Destroy(box.handle)", "box"},
    {"Button", "iup.Destroy(b1.handle)", "b1"},
    {"NextChild", "iup.Destroy(b2.handle)", "b2"},
    {"Reset", "ResetIup()", "d"},
};

struct Row {
  const Mover* mover;
  const Trigger* trigger;
  const Ending* ending;
};

std::vector<Row> Rows() {
  std::vector<Row> rows;
  for (const Mover& m : kMovers)
    for (const Trigger& t : kTriggers)
      for (const Ending& e : kEndings) rows.push_back({&m, &t, &e});
  return rows;
}

class MovedUnderThePointer : public clienttest::ElementScriptTest, public testing::WithParamInterface<Row> {
 protected:
  // One frame of the game's own loop: the animations step, then the
  // dialogs are drawn.
  void GameFrame() {
    GameClock clock;
    clock.frameSeconds = 0.016f;
    GameClock* saved = g_game_clock;
    g_game_clock = &clock;
    RenderFrame();
    g_game_clock = saved;
  }
  void MoveTo(float x, float y) { SessionMotionCallback(x, y, 0, 0, 0, nullptr); }
  void MoveOnto(const char* element) {
    const GKWnd* w = Element(std::string(element) + ".handle")->native;
    ASSERT_NE(w, nullptr) << element;
    // From beside it, then onto it: a hover that starts there.
    MoveTo(w->x - 5, w->y + w->height / 2);
    MoveTo(w->x + w->width / 2, w->y + w->height / 2);
  }
};

TEST_P(MovedUnderThePointer, TheEndingCallbackRunsOnceAndTheMoverGoesOnOverWhatIsLeft) {
  const Row& row = GetParam();
  ASSERT_EQ(Run(std::string("armed, calls = false, 0 "
                            "function on(o, kind, name, f) rawset(o, name, f) "
                            "iup.SetAttribute(o.handle, string.upper(name), kind .. '_' .. name) end "
                            "function end_() if not armed then return end armed = false calls = calls + 1 ") +
                row.ending->call + " end " + row.mover->box +
                " b1 = iup.button{title = 'one', rastersize = '300x80', cx = 20, cy = 20} "
                "b2 = iup.button{title = 'two', cx = 20, cy = 150} "
                "b3 = iup.button{title = 'three', cx = 20, cy = 200} "
                "t = iup.text{value = 'text'} "
                "d = iup.dialog{iup.vbox{box, t}; title = 'moved', rastersize = '600x500'} "
                "for _, b in ipairs{b1, b2, b3} do iup.Append(box.handle, b.handle) end "
                "iup.ShowXY(d.handle, 200, 200) iup.SetAttribute(box.handle, 'REFRESH', 'YES') "
                "iup.Refresh(d.handle)"),
            "");
  ASSERT_EQ(Run(row.mover->before), "");
  MoveOnto("b1");
  ASSERT_EQ(Run(row.trigger->set), "");
  ASSERT_EQ(Run("b1x = tonumber(iup.GetAttribute(b1.handle, 'X')) "
                "b1y = tonumber(iup.GetAttribute(b1.handle, 'Y')) armed = true"),
            "");
  ASSERT_EQ(Run(row.mover->move), "");
  for (int frame = 0; row.mover->frames && frame < 12; ++frame) GameFrame();
  EXPECT_EQ(Get("calls"), "1");
  EXPECT_EQ(Get("iup.IsValid(" + std::string(row.ending->gone) + ".handle)"), "false");
  EXPECT_EQ(PendingWindowDisposals(), 0u);

  // The pointer goes on over what is there now.
  ASSERT_EQ(Run("if iup.IsValid(d.handle) then iup.Destroy(d.handle) end entered = 0 "
                "after = iup.button{title = 'after', rastersize = '200x100', "
                "enterwindow_cb = function() entered = entered + 1 end} "
                "e = iup.dialog{iup.vbox{after}} iup.ShowXY(e.handle, 200, 200)"),
            "");
  MoveOnto("after");
  EXPECT_EQ(Get("entered"), "1");
  ASSERT_EQ(Run("iup.Destroy(e.handle)"), "");
}

INSTANTIATE_TEST_SUITE_P(Rows, MovedUnderThePointer, testing::ValuesIn(Rows()),
                         [](const testing::TestParamInfo<Row>& info) {
                           return std::string(info.param.mover->name) + "_" + info.param.trigger->name + "_" +
                                  info.param.ending->name;
                         });

}  // namespace movedunderpointer
