// Showing dialogs at placement codes, listing them, modal popups with their
// nested loop, popup menus at the cursor, hiding, the focus search, the
// capture and scrolling an element into view.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <span>
#include <string>

#include "gk/runcontrol.h"
#include "gk/widgets/cmdtarget.h"
#include "gk/widgets/dialoglists.h"
#include "gk/widgets/gdialog.h"
#include "gk/widgets/gmouse.h"
#include "gk/widgets/kovirtualscreen.h"
#include "iup/ilayout.h"
#include "iup/itable.h"
#include "iup/iup.h"
#include "iup/kofocus.h"
#include "iup/komap.h"
#include "iup/komaps.h"
#include "iup/koprops.h"
#include "iup/koshow.h"
#include "tests/iup/enginefixture.h"

namespace {

using enginetest::EngineTest;
using enginetest::SoftwareCursor;

bool InDialogList(GKWnd* window) { return std::find(DialogList.begin(), DialogList.end(), window) != DialogList.end(); }

// The user's side of a popup: one step per frame, until the loop's own
// leave request ends it or the frames run out.
struct User {
  std::function<void(int frame)> step;
  int frames = 0;
  int runs = 0;
};
User* g_user = nullptr;

void UserLoop(const LoopLeave* leave) {
  ++g_user->runs;
  for (g_user->frames = 0; g_user->frames < 20 && !leave->requested; ++g_user->frames) g_user->step(g_user->frames);
}

class Show : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    g_user = &user;
    before = koSetPopupLoop(UserLoop);
  }
  void TearDown() override {
    koSetPopupLoop(before);
    g_user = nullptr;
    EngineTest::TearDown();
  }
  // A dialog with a fixed client size.
  Ihandle* Dialog(Ihandle* child = nullptr) {
    Ihandle* d = IupDialog(child ? child : IupVbox(nullptr));
    IupSetAttribute(d, "RASTERSIZE", "200x100");
    return d;
  }
  static int OuterW(Ihandle* d) { return d->currentw + koGetDialogBorderWidth(d); }
  static int OuterH(Ihandle* d) { return d->currenth + koGetDialogBorderHeight(d); }

  User user;
  KoPopupLoop before = nullptr;
};

TEST_F(Show, FirstShowCentresAndALaterOneKeepsTheUsersPlace) {
  Ihandle* d = Dialog();
  EXPECT_EQ(IupShow(d), 0);
  const int screenW = koGetVirtualScreenWidth(), screenH = koGetVirtualScreenHeight();
  EXPECT_EQ(d->native->x, static_cast<float>((screenW - OuterW(d)) / 2));
  EXPECT_EQ(d->native->y, static_cast<float>((screenH - OuterH(d)) / 2));
  EXPECT_TRUE(d->native->IsShown());
  EXPECT_TRUE(InDialogList(d->native));
  d->native->SetPosition(33, 44);
  EXPECT_EQ(IupShow(d), 0);
  EXPECT_EQ(d->native->x, 33.0f);
  EXPECT_EQ(d->native->y, 44.0f);
  EXPECT_EQ(std::count(DialogList.begin(), DialogList.end(), d->native), 1);
}

TEST_F(Show, PlacementCodes) {
  const SoftwareCursor cursor(70, 90);
  Ihandle* d = Dialog();
  IupMap(d);
  const int w = OuterW(d), h = OuterH(d);
  const int screenW = koGetVirtualScreenWidth(), screenH = koGetVirtualScreenHeight();
  struct Case {
    int x, y, expectedX, expectedY;
  };
  const Case cases[] = {{-2, -3, 0, screenH - h},
                        {-3, -2, screenW - w, 0},
                        {-1, -4, (screenW - w) / 2, (screenH - h) / 2},
                        {-5, -5, 70, 90},
                        {15, 25, 15, 25}};
  for (const Case& c : cases) {
    EXPECT_EQ(IupShowXY(d, c.x, c.y), 0);
    EXPECT_EQ(d->native->x, static_cast<float>(c.expectedX)) << c.x;
    EXPECT_EQ(d->native->y, static_cast<float>(c.expectedY)) << c.y;
  }
  IupSetAttribute(d, "CENTERED", "YES");
  IupShowXY(d, 15, 25);
  EXPECT_EQ(d->native->x, static_cast<float>((screenW - w) / 2));
}

TEST_F(Show, SortOrderBottomListsAtTheBottom) {
  Ihandle* first = Dialog();
  Ihandle* low = Dialog();
  Ihandle* high = Dialog();
  IupSetAttribute(low, "sortOrder", "BOTTOM");
  IupShow(first);
  IupShow(low);
  IupShow(high);
  ASSERT_EQ(DialogList.size(), 3u);
  EXPECT_EQ(DialogList.front(), low->native);
  EXPECT_EQ(DialogList.back(), high->native);
}

int Refuse(Ihandle*, std::span<const Ivalue>) { return IUP_CLOSE; }

TEST_F(Show, ShowCallbackThatClosesKeepsTheDialogHiddenAndUnlisted) {
  IupSetFunction("refuse", Refuse);
  Ihandle* d = Dialog();
  IupSetAttribute(d, "SHOW_CB", "refuse");
  EXPECT_EQ(IupShowXY(d, 0, 0), 1);
  EXPECT_FALSE(d->native->IsShown());
  EXPECT_FALSE(InDialogList(d->native));
  EXPECT_EQ(koPopup(d, 0, 0), 1);
  EXPECT_EQ(user.runs, 0);
}

TEST_F(Show, PopupRunsTheLoopUntilTheDialogHides) {
  Ihandle* shown = Dialog();
  IupShow(shown);
  EXPECT_EQ(koPopup(shown, -1, -1), 1);
  EXPECT_EQ(user.runs, 0);

  Ihandle* d = Dialog();
  user.step = [&](int frame) {
    if (frame == 2) koHide(d);
  };
  EXPECT_EQ(koPopup(d, -1, -1), 0);
  EXPECT_EQ(user.runs, 1);
  EXPECT_EQ(user.frames, 3);
  EXPECT_FALSE(d->native->IsShown());
  EXPECT_FALSE(InDialogList(d->native));
}

TEST_F(Show, DestroyingThePopupEndsItsLoop) {
  Ihandle* d = Dialog();
  user.step = [&](int frame) {
    if (frame == 1) IupDestroy(d);
  };
  EXPECT_EQ(koPopup(d, 0, 0), 0);
  EXPECT_EQ(user.frames, 2);
}

TEST_F(Show, InnerPopupEndingAfterTheOuterDialogWentEndsTheOuterToo) {
  Ihandle* outer = Dialog();
  Ihandle* inner = Dialog();
  int outerFrames = 0;
  user.step = [&](int frame) {
    if (frame == 0 && outerFrames == 0) {
      ++outerFrames;
      // The inner loop: the outer dialog goes, then the inner one hides.
      User nested;
      nested.step = [&](int f) {
        if (f == 0) IupDestroy(outer);
        if (f == 1) koHide(inner);
      };
      User* saved = g_user;
      g_user = &nested;
      koPopup(inner, 0, 0);
      g_user = saved;
    }
  };
  EXPECT_EQ(koPopup(outer, 0, 0), 0);
  EXPECT_LE(user.frames, 2);
}

// A dialog stays modal only while its popup's loop runs: shown again later
// by a control list holding it as a row (which shows its rows' windows
// itself) and hidden, it ends no loop, where the one global leave request
// would have ended the loop under way (here another popup's).
TEST_F(Show, ADialogWhosePopupEndedAsksNoLoopToEndWhenHiddenLater) {
  Ihandle* d = Dialog();
  user.step = [&](int frame) {
    if (frame == 1) koHide(d);
  };
  ASSERT_EQ(koPopup(d, 0, 0), 0);
  Ihandle* list = IupList(nullptr);
  IupSetAttribute(list, "CONTROL", "YES");
  Ihandle* host = Dialog(IupVbox(list, nullptr));
  IupShow(host);
  ASSERT_TRUE(IupAppend(list, d));
  IupSetAttribute(list, "1", "row");
  ASSERT_TRUE(d->native->IsShown());
  Ihandle* other = Dialog();
  user.step = [&](int frame) {
    if (frame == 0) koHide(d);
    if (frame == 4) koHide(other);
  };
  ASSERT_EQ(koPopup(other, 0, 0), 0);
  EXPECT_FALSE(d->native->IsShown());
  // The other popup's loop ran on until its own dialog hid.
  EXPECT_EQ(user.frames, 5);
  IupDestroy(host);
}

// A popup's end, by a hide or by its dialog's destruction, gives the
// keyboard back to what held it as the popup opened: a target that is no
// window (the game's flight controls), or a button of a dialog below the
// topmost one; not to the topmost dialog, the toolkit's hand-on for any
// other dialog. When that holder cannot take it (hidden meanwhile, or it
// went with an enclosing box that has ended while this one waited), what
// held the keyboard as the enclosing box opened gets it, else the topmost
// dialog.
TEST_F(Show, APopupsEndGivesTheKeyboardBackToWhatHeldItAsItOpened) {
  enum class Before { kControls, kLowerButton, kHiddenButton, kInEndedBox };
  struct Row {
    const char* name;
    Before before;
    bool destroyed;
    const char* expected;  // "controls", "lower", "top"
  };
  const Row rows[] = {
      {"controls, hidden", Before::kControls, false, "controls"},
      {"controls, destroyed", Before::kControls, true, "controls"},
      {"lower button, hidden", Before::kLowerButton, false, "lower"},
      {"lower button, destroyed", Before::kLowerButton, true, "lower"},
      {"a button hidden meanwhile", Before::kHiddenButton, false, "top"},
      {"a button of a box that ended meanwhile", Before::kInEndedBox, false, "controls"},
      {"a button of a box destroyed meanwhile", Before::kInEndedBox, true, "controls"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CmdTarget controls;
    Ihandle* lower = IupButton("lower", nullptr);
    Ihandle* lowerDialog = Dialog(IupVbox(lower, nullptr));
    Ihandle* topButton = IupButton("top", nullptr);
    Ihandle* top = Dialog(IupVbox(topButton, nullptr));
    IupShow(lowerDialog);
    IupShow(top);
    Ihandle* box = Dialog(IupVbox(IupButton("ok", nullptr), nullptr));
    Ihandle* outer = nullptr;
    Ihandle* outerButton = nullptr;
    const auto end = [&](Ihandle* d) {
      if (row.destroyed)
        IupDestroy(d);
      else
        koHide(d);
    };
    if (row.before == Before::kControls) controls.SetFocus();
    if (row.before == Before::kLowerButton || row.before == Before::kHiddenButton) lower->native->SetFocus();
    user.step = [&](int frame) {
      if (frame == 0 && row.before == Before::kHiddenButton) koHide(lowerDialog);
      if (frame == 1) end(box);
    };
    if (row.before == Before::kInEndedBox) {
      // The box is opened from a button of an outer box, which ends while
      // the inner one waits.
      controls.SetFocus();
      outerButton = IupButton("outer", nullptr);
      outer = Dialog(IupVbox(outerButton, nullptr));
      User inner;
      inner.step = [&](int frame) {
        if (frame == 0) end(outer);
        if (frame == 1) end(box);
      };
      user.step = [&](int frame) {
        if (frame != 0) return;
        outerButton->native->SetFocus();
        User* saved = g_user;
        g_user = &inner;
        koPopup(box, 0, 0);
        g_user = saved;
      };
      EXPECT_EQ(koPopup(outer, 0, 0), 0);
    } else {
      EXPECT_EQ(koPopup(box, 0, 0), 0);
    }
    const std::string expected = row.expected;
    const CmdTarget* wanted = expected == "controls" ? &controls
                              : expected == "lower"  ? static_cast<CmdTarget*>(lower->native)
                                                     : static_cast<CmdTarget*>(topButton->native);
    EXPECT_EQ(FocusTarget, wanted);
    FocusTarget = nullptr;
    for (Ihandle* d : {lowerDialog, top, box, outer})
      if (d && koIsLiveHandle(d)) IupDestroy(d);
  }
}

TEST_F(Show, PopupMenuOpensAtTheCursor) {
  const SoftwareCursor cursor(120, 80);
  Ihandle* menu = IupMenu(IupItem("one", nullptr), nullptr);
  EXPECT_EQ(koPopupMenu(menu, 5, 5), 0);
  ASSERT_NE(menu->native, nullptr);
  EXPECT_EQ(menu->native->x, 120.0f);
  EXPECT_EQ(menu->native->y, 80.0f);
  EXPECT_TRUE(menu->native->IsShown());
  EXPECT_EQ(CaptureTarget, menu->native);
  EXPECT_EQ(FocusTarget, menu->native);
  EXPECT_NE(std::find(OverlayList.begin(), OverlayList.end(), menu->native), OverlayList.end());
  EXPECT_EQ(koPopupMenu(IupLabel("not a menu"), 0, 0), 1);
}

TEST_F(Show, HideOfUnmappedAndOfAControl) {
  EXPECT_EQ(koHide(nullptr), 1);
  Ihandle* label = IupLabel("l");
  EXPECT_EQ(koHide(label), 1);
  Ihandle* d = Dialog(IupVbox(label, nullptr));
  IupShow(d);
  EXPECT_EQ(koHide(label), 0);
  EXPECT_STREQ(static_cast<const char*>(iupTableGet(label->env, "VISIBLE")), "NO");
  EXPECT_EQ(koHide(d), 0);
  EXPECT_FALSE(d->native->IsShown());
}

class Focus : public EngineTest {};

TEST_F(Focus, SearchSkipsWhatCannotTakeTheFocusAndWraps) {
  Ihandle* label = IupLabel("l");
  Ihandle* first = IupButton("1", nullptr);
  Ihandle* off = IupButton("off", nullptr);
  IupSetAttribute(off, "ACTIVE", "NO");
  Ihandle* text = IupText(nullptr);
  Ihandle* last = IupButton("2", nullptr);
  Ihandle* d = IupDialog(IupVbox(label, IupHbox(first, off, nullptr), text, last, nullptr));
  IupShow(d);
  off->native->Disable(true);

  EXPECT_EQ(koFirstFocusable(d), first);
  EXPECT_EQ(koNextFocusable(first), text);
  EXPECT_EQ(koNextFocusable(last), first);
  EXPECT_FALSE(koCanFocus(label));
  EXPECT_FALSE(koCanFocus(off));

  EXPECT_EQ(koSetFocus(label), nullptr);
  EXPECT_EQ(FocusTarget, first->native);
  EXPECT_EQ(koSetFocus(text), first);
  EXPECT_EQ(FocusTarget, text->native);
  EXPECT_EQ(koSetFocus(nullptr), nullptr);
  EXPECT_EQ(koSetFocus(IupButton("unmapped", nullptr)), nullptr);
  EXPECT_EQ(FocusTarget, text->native);
}

TEST_F(Focus, OnlyTheSwitchedOnToggleOfARadioTakesTheFocus) {
  Ihandle* a = IupToggle("a", nullptr);
  Ihandle* b = IupToggle("b", nullptr);
  Ihandle* radio = IupCreate("radio", IupVbox(a, b, nullptr), nullptr);
  Ihandle* d = IupDialog(radio);
  IupShow(d);
  koSetPropInt(b->native, WNDPROP_STATE, 1);
  EXPECT_EQ(koFirstFocusable(d), b);
  EXPECT_EQ(koNextFocusable(b), b);
}

TEST_F(Focus, NothingToFocusEndsTheHandOn) {
  Ihandle* label = IupLabel("l");
  Ihandle* d = IupDialog(IupVbox(label, nullptr));
  IupShow(d);
  EXPECT_EQ(koNextFocusable(label), nullptr);
  EXPECT_EQ(koSetFocus(label), nullptr);
}

TEST_F(Focus, CaptureIsTakenAndReleased) {
  Ihandle* button = IupButton("b", nullptr);
  Ihandle* d = IupDialog(IupVbox(button, nullptr));
  IupShow(d);
  EXPECT_EQ(koSetCapture(button), nullptr);
  EXPECT_EQ(CaptureTarget, button->native);
  EXPECT_EQ(koSetCapture(nullptr), button);
  EXPECT_EQ(CaptureTarget, nullptr);
  EXPECT_EQ(koSetCapture(nullptr), nullptr);
}

TEST_F(Focus, ScrollIntoViewMovesTheRootWindow) {
  Ihandle* tall = IupButton("tall", nullptr);
  IupSetAttribute(tall, "RASTERSIZE", "50x100");
  Ihandle* small = IupButton("small", nullptr);
  IupSetAttribute(small, "RASTERSIZE", "50x20");
  Ihandle* d = IupDialog(IupVbox(tall, small, nullptr));
  IupShowXY(d, 0, 400);
  EXPECT_EQ(koScrollIntoView(IupButton("unmapped", nullptr), 0, 10), 1);

  // Taller than the band: its top goes to the band's top.
  ASSERT_EQ(koScrollIntoView(tall, 100, 150), 0);
  EXPECT_EQ(tall->native->y, 100.0f);
  float x = 0, y = 0;
  ASSERT_TRUE(koSavedScrollPosition(&x, &y));
  EXPECT_EQ(y, 400.0f);

  // Inside the band already: nothing moves.
  const float at = small->native->y;
  ASSERT_EQ(koScrollIntoView(small, static_cast<int>(at) - 10, static_cast<int>(at) + 40), 0);
  EXPECT_EQ(small->native->y, at);

  // Otherwise centred in the band.
  ASSERT_EQ(at, 200.0f);
  ASSERT_EQ(koScrollIntoView(small, 0, 150), 0);
  EXPECT_EQ(small->native->y, 65.0f);
  // The move is at most the band's top: a band far down moves nothing down.
  ASSERT_EQ(koScrollIntoView(small, 0, 1000), 0);
  EXPECT_EQ(small->native->y, 65.0f);
}

}  // namespace
