// The split box ("sbox") and its bar's drags, and the absolute-position box
// ("cbox") with children placed at their own CX and CY.
#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>

#include "iup/iup.h"
#include "tests/iup/iupfixture.h"
#include "tests/iuplua5/controlfixture.h"

namespace {

using enginetest::SoftwareCursor;

// A canvas of a fixed natural size.
Ihandle* Block(const char* size) {
  // EXPAND is off so that the block keeps the given size and the tests can work out the boxes'
  // sizes from it.
  Ihandle* c = IupCanvas(nullptr);
  IupSetAttribute(c, "RASTERSIZE", size);
  IupSetAttribute(c, "EXPAND", "NO");
  return c;
}

// Drives the bar by calling its registered callbacks directly, with a software cursor standing at
// (500, 300) as the start of a drag.
class SplitBox : public controltest::ControlTest {
 protected:
  // The widget tests' set-up clears the cursor: this one comes after it.
  void SetUp() override {
    ControlTest::SetUp();
    cursor.emplace(500, 300);
  }
  void TearDown() override {
    // The cursor goes before the base class tears down, the reverse of SetUp.
    cursor.reset();
    ControlTest::TearDown();
  }
  // The box's bar: its second child.
  static Ihandle* Bar(Ihandle* box) { return box->firstchild->brother; }
  // Looks the callback up by its registered name, as the toolkit knows it. The argument list lives
  // until the call returns, so the span over it stays valid.
  static int Call(const char* function, Ihandle* e, std::initializer_list<Ivalue> args) {
    return IupGetFunction(function)(e, std::span<const Ivalue>(args.begin(), args.size()));
  }
  // The second value tells a press (1) from a release (0); the first stays 1 in both.
  static void Press(Ihandle* bar) { Call("iupsbox_button_cb", bar, {Ivalue::Int(1), Ivalue::Int(1)}); }
  static void Release(Ihandle* bar) { Call("iupsbox_button_cb", bar, {Ivalue::Int(1), Ivalue::Int(0)}); }
  static void Motion(Ihandle* bar) { Call("iupsbox_motion_cb", bar, {}); }
  // A split box around a 100 x 40 block, bar on the given side, mapped.
  Ihandle* Mapped(const char* direction) {
    Ihandle* box = IupCreate("sbox", Block("100x40"), nullptr);
    if (direction) IupSetAttribute(box, "DIRECTION", direction);
    MapInDialog(box);
    return box;
  }
  // Drags the box's bar from the cursor's place by (dx, dy), step by step.
  void Drag(Ihandle* box, float dx, float dy) {
    // The motion callback gets no coordinates, so the cursor must move between Press and Motion.
    // It returns to (500, 300) only after the release, so the way back is not part of the drag and
    // the next one starts from the same place.
    Press(Bar(box));
    cursor->MoveTo(500 + dx, 300 + dy);
    Motion(Bar(box));
    Release(Bar(box));
    cursor->MoveTo(500, 300);
  }

  std::optional<SoftwareCursor> cursor;
};

// The block's 100 plus the bar's 5 give 105. Moving 30 to the right gives 135, with the bar at 135
// - 5 = 130. Moving on to 480 would give 85, which is below the minimum, so the width stops at
// 105.
TEST_F(SplitBox, AnEastBarAddsItsWidthAndDragsDownToTheMinimum) {
  Ihandle* box = Mapped(nullptr);
  EXPECT_EQ(box->naturalw, 105);
  EXPECT_EQ(box->naturalh, 40);
  Press(Bar(box));
  cursor->MoveTo(530, 300);
  Motion(Bar(box));
  EXPECT_EQ(box->currentw, 135);
  EXPECT_EQ(box->naturalw, 135);
  EXPECT_EQ(Bar(box)->native->x, box->native->x + 130);
  EXPECT_EQ(Bar(box)->native->width, 5);
  cursor->MoveTo(480, 300);
  Motion(Bar(box));
  EXPECT_EQ(box->currentw, 105);
  Release(Bar(box));
  // Once released, moves change nothing.
  cursor->MoveTo(700, 300);
  Motion(Bar(box));
  EXPECT_EQ(box->currentw, 105);
}

TEST_F(SplitBox, WestAndNorthBarsGrowTheBoxTowardsThem) {
  struct Case {
    const char* direction;
    float dx, dy;
    int width, height;
  };
  // Width and height include the 5 of the bar on its own axis. WEST by -30 gives 100 + 5 + 30 =
  // 135, and NORTH by -30 gives 40 + 5 + 30 = 75. Dragging WEST by 30 or NORTH by 80 shrinks
  // towards the content and stops at 105 and 45. EAST ignores the vertical 50.
  const Case cases[] = {
      {"WEST", -30, 0, 135, 40}, {"WEST", 30, 0, 105, 40},  {"NORTH", 0, -30, 100, 75},
      {"NORTH", 0, 80, 100, 45}, {"SOUTH", 0, 20, 100, 65}, {"EAST", 0, 50, 105, 40},
  };
  for (const Case& c : cases) {
    Ihandle* box = Mapped(c.direction);
    Drag(box, c.dx, c.dy);
    EXPECT_EQ(box->currentw, c.width) << c.direction << c.dx << c.dy;
    EXPECT_EQ(box->currenth, c.height) << c.direction << c.dx << c.dy;
    IupDestroy(IupGetDialog(box));
  }
}

TEST_F(SplitBox, TheContentSitsBesideItsBar) {
  Ihandle* box = Mapped("WEST");
  // The box's first child is an inner container that holds the block; the bar is that container's
  // brother.
  Ihandle* child = box->firstchild->firstchild;
  EXPECT_EQ(child->native->x, box->native->x + 5);
  EXPECT_EQ(Bar(box)->native->x, box->native->x);
  IupDestroy(IupGetDialog(box));
  box = Mapped("NORTH");
  child = box->firstchild->firstchild;
  EXPECT_EQ(child->native->y, box->native->y + 5);
  EXPECT_EQ(Bar(box)->native->height, 5);
  EXPECT_EQ(Bar(box)->native->width, 100);
}

// The same size is set twice: before mapping it has no effect on the 105 x 40 minimum, after
// mapping it widens the box at once.
TEST_F(SplitBox, RasterSizeBeforeMappingLeavesTheMinimum) {
  Ihandle* box = IupCreate("sbox", Block("100x40"), nullptr);
  IupSetAttribute(box, "RASTERSIZE", "300x200");
  MapInDialog(box);
  EXPECT_EQ(box->currentw, 105);
  EXPECT_EQ(box->currenth, 40);
  IupSetAttribute(box, "RASTERSIZE", "300x200");
  EXPECT_EQ(box->currentw, 300);
}

TEST_F(SplitBox, TheBarShowsTheResizeCursorOfItsAxis) {
  Ihandle* east = Mapped(nullptr);
  // No press comes first: the cursor shape is set by a motion even when nothing is dragged.
  Motion(Bar(east));
  EXPECT_STREQ(IupGetAttribute(Bar(east), "CURSOR"), "RESIZE_W");
  Ihandle* north = Mapped("NORTH");
  Motion(Bar(north));
  EXPECT_STREQ(IupGetAttribute(Bar(north), "CURSOR"), "RESIZE_N");
}

// The block and the box itself are not bars, so their calls are answered with IUP_IGNORE. A null
// element losing the focus and a release without a press are both answered with the default.
TEST_F(SplitBox, BarCallbacksIgnoreOtherElements) {
  Ihandle* box = Mapped(nullptr);
  Ihandle* other = box->firstchild->firstchild;
  EXPECT_EQ(Call("iupsbox_button_cb", other, {Ivalue::Int(1), Ivalue::Int(1)}), IUP_IGNORE);
  EXPECT_EQ(Call("iupsbox_motion_cb", box, {}), IUP_IGNORE);
  EXPECT_EQ(Call("iupsbox_killfocus_cb", other, {}), IUP_IGNORE);
  EXPECT_EQ(Call("iupsbox_killfocus_cb", nullptr, {}), IUP_DEFAULT);
  EXPECT_EQ(Call("iupsbox_button_cb", Bar(box), {Ivalue::Int(1), Ivalue::Int(0)}), IUP_DEFAULT);
  // Losing the focus ends a drag.
  Press(Bar(box));
  EXPECT_EQ(Call("iupsbox_killfocus_cb", Bar(box), {}), IUP_DEFAULT);
  cursor->MoveTo(560, 300);
  // The cursor is 60 further right, yet the width stays at 105 because the drag ended with the
  // focus.
  Motion(Bar(box));
  EXPECT_EQ(box->currentw, 105);
}

// The first box goes away with its bar still pressed. The second must then drag from its own
// press: 105 + 25 = 130.
TEST_F(SplitBox, DestroyingABoxEndsTheDragOfItsBar) {
  Ihandle* first = Mapped(nullptr);
  Press(Bar(first));
  IupDestroy(IupGetDialog(first));
  Ihandle* second = Mapped(nullptr);
  Drag(second, 25, 0);
  EXPECT_EQ(second->currentw, 130);
}

TEST_F(SplitBox, DirectionsAreExactWords) {
  iuptest::CapturedChecks checks;
  Ihandle* box = IupCreate("sbox", Block("10x10"), nullptr);
  // Lower case is not accepted and raises one check. A null direction raises none and leaves the
  // box expanding vertically, across the axis its bar moves on; SOUTH turns that to horizontal.
  IupSetAttribute(box, "DIRECTION", "north");
  EXPECT_EQ(checks.Take(), (std::vector<std::string>{"ko_sbox: 0"}));
  IupSetAttribute(box, "DIRECTION", nullptr);
  EXPECT_TRUE(checks.Take().empty());
  EXPECT_STREQ(IupGetAttribute(box, "EXPAND"), "VERTICAL");
  IupSetAttribute(box, "DIRECTION", "SOUTH");
  EXPECT_STREQ(IupGetAttribute(box, "EXPAND"), "HORIZONTAL");
  EXPECT_STREQ(IupGetAttribute(box, "MARGIN"), "0x0");
  IupSetAttribute(box, "COLOR", "1 2 3");
  EXPECT_STREQ(IupGetAttribute(Bar(box), "BGCOLOR"), "1 2 3");
  // This box was never put in a dialog, so it is destroyed directly.
  IupDestroy(box);
}

class PositionBox : public controltest::ControlTest {
 protected:
  static Ihandle* At(const char* size, const char* cx, const char* cy) {
    Ihandle* c = Block(size);
    IupSetAttribute(c, "CX", cx);
    IupSetAttribute(c, "CY", cy);
    return c;
  }
};

// The 50 x 33 block above pushes the box down to y 33, so a child placed from the dialog's corner
// instead of the box's would show up in the y comparison.
TEST_F(PositionBox, ChildrenSitAtTheirOwnPlaceWhereverTheBoxIs) {
  Ihandle* child = At("20x10", "10", "20");
  Ihandle* box = IupCreate("cbox", child, nullptr);
  IupSetAttribute(box, "RASTERSIZE", "200x100");
  Ihandle* dialog = IupDialog(IupVbox(Block("50x33"), box, nullptr));
  IupMap(dialog);
  EXPECT_EQ(box->naturalw, 200);
  EXPECT_EQ(box->y, 33);
  EXPECT_EQ(child->native->x, box->native->x + 10);
  EXPECT_EQ(child->native->y, box->native->y + 20);
  // One appended later sits at the box's place plus its own.
  Ihandle* later = At("5x5", "10", "20");
  IupAppend(box, later);
  IupRefresh(dialog);
  ASSERT_NE(later->native, nullptr);
  EXPECT_EQ(later->native->x, child->native->x);
  EXPECT_EQ(later->native->y, child->native->y);
  // REFRESH with any value, none too, places them anew.
  IupSetAttribute(child, "CX", "40");
  IupSetAttribute(later, "CY", "0");
  // Changing CX or CY is followed by REFRESH here, and the null value shows that setting the
  // attribute is what counts, not its text.
  IupSetAttribute(box, "REFRESH", nullptr);
  EXPECT_EQ(child->native->x, box->native->x + 40);
  EXPECT_EQ(later->native->y, box->native->y);
}

TEST_F(PositionBox, WithoutSizeTheBoxIs32Square) {
  Ihandle* box = IupCreate("cbox", nullptr);
  MapInDialog(box);
  EXPECT_EQ(box->naturalw, 32);
  EXPECT_EQ(box->naturalh, 32);
  EXPECT_STREQ(IupGetAttribute(box, "EXPAND"), "NO");
  // A script cannot make the box read its inner box from a text.
  IupSetAttribute(box, "__cbox_box", "junk");
  IupSetAttribute(box, "REFRESH", "");
  // Listing the attributes must still work with a plain text under the inner box's name.
  EXPECT_NE(IupGetAttributes(box), nullptr);
}

}  // namespace
