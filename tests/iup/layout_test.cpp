// The layout's three passes on natural sizes handed out by a fake native
// table (no widgets): how free space is shared, shrinking, box minimums,
// margins, gaps and alignment, the size texts and keywords, and the refresh.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "iup/ilayout.h"
#include "iup/itypes.h"
#include "iup/iup.h"
#include "iup/konative.h"
#include "tests/iup/iupfixture.h"

namespace {

// Natural sizes by element; a label's wrapped height grows as its width
// shrinks: one 10-pixel line per started 100 / width.
class FakeSizes : public iuptest::RecordingNative {
 public:
  std::map<const Ihandle*, std::pair<int, int>> sizes;
  void NaturalSizeLabel(Ihandle* e, int* w, int* h) override { Give(e, w, h); }
  void NaturalSizeButton(Ihandle* e, int* w, int* h) override { Give(e, w, h); }
  void GetTextSize(Ihandle*, const char*, int* width, int* height, int wrap) override {
    // Without a place for the height or a positive width nothing is written, which also keeps zero
    // out of the division below. A width of 40 gives (100 + 39) / 40 = 3 lines, so 30 pixels.
    if (!height || *width <= 0) return;
    *height = wrap ? 10 * ((100 + *width - 1) / *width) : 10;
  }
  void MapNewChildren(Ihandle* dialog) override { calls.push_back("map new " + L(dialog)); }
  void ResizeObjects(Ihandle* dialog) override { calls.push_back("resize " + L(dialog)); }

 private:
  void Give(Ihandle* e, int* w, int* h) {
    auto found = sizes.find(e);
    if (found == sizes.end()) return;
    *w = found->second.first;
    *h = found->second.second;
  }
};

class Layout : public iuptest::IupTest {
 protected:
  Layout() { koInstallNative(&fake); }
  // The fake is a member of this class and is gone before the base destructor destroys the
  // leftover elements, so the base's table has to be back in place by then.
  ~Layout() override { koInstallNative(&native); }

  // A null expand leaves the attribute unset. For a label that means expanding both ways, which is
  // not the same as "NO".
  Ihandle* Sized(Ihandle* e, int w, int h, const char* expand = nullptr) {
    fake.sizes[e] = {w, h};
    if (expand) IupSetAttribute(e, "EXPAND", expand);
    return e;
  }
  // A button: its height is not re-measured in pass 2.
  Ihandle* Control(int w, int h, const char* expand = "NO") { return Sized(IupButton("t", nullptr), w, h, expand); }

  struct Rect {
    int x, y, w, h;
    bool operator==(const Rect&) const = default;
  };
  static Rect R(const Ihandle* e) { return {e->x, e->y, e->currentw, e->currenth}; }
  static std::vector<Rect> Rects(std::initializer_list<const Ihandle*> es) {
    std::vector<Rect> out;
    for (const Ihandle* e : es) out.push_back(R(e));
    return out;
  }

  FakeSizes fake;
};


// The three buttons need 30 of the 37 pixels. Of the 7 left, the first two get 2 each and the last
// gets 3, so the row ends exactly at 37.
TEST_F(Layout, FreeWidthGoesToExpandingChildrenWithTheRemainderCarriedForward) {
  Ihandle* a = Control(10, 5, "YES");
  Ihandle* b = Control(10, 5, "YES");
  Ihandle* c = Control(10, 5, "YES");
  Ihandle* dialog = IupDialog(IupHbox(a, b, c, nullptr));
  IupSetAttribute(dialog, "RASTERSIZE", "37x20");
  ASSERT_EQ(iupComputeLayout(dialog), 0);
  EXPECT_EQ(Rects({a, b, c}), (std::vector<Rect>{{0, 0, 12, 20}, {12, 0, 12, 20}, {24, 0, 13, 20}}));
  EXPECT_EQ(iupComputeLayout(nullptr), 1);
}

TEST_F(Layout, ExpandingLabelsTakePrecedenceOverASizelessFill) {
  Ihandle* a = Control(10, 5, "YES");
  Ihandle* b = Control(11, 5, "YES");
  Ihandle* fill = IupCreate("fill", nullptr);
  Ihandle* dialog = IupDialog(IupHbox(a, fill, b, nullptr));
  IupSetAttribute(dialog, "RASTERSIZE", "400x100");
  iupComputeLayout(dialog);
  // The hbox makes the fill a horizontal one, yet it gets no width because other children expand.
  // The buttons end up 10 + 189 = 199 and 11 + 190 = 201 wide.
  EXPECT_EQ(fill->expand, kFillHorizontal);
  // 379 free pixels: 189 to the first label, 190 to the second.
  EXPECT_EQ(Rects({a, fill, b}), (std::vector<Rect>{{0, 0, 199, 100}, {199, 0, 0, 0}, {199, 0, 201, 100}}));
}

// The button's 10 and the sized fill's 7 come off first, leaving 83 pixels: 41 for the first
// sizeless fill and 42 for the second.
TEST_F(Layout, SizelessFillsShareWhenNoChildExpands) {
  Ihandle* f1 = IupCreate("fill", nullptr);
  Ihandle* a = Control(10, 5);
  Ihandle* f2 = IupCreate("fill", nullptr);
  Ihandle* sized = IupCreate("fill", nullptr);
  IupSetAttribute(sized, "SIZE", "7");
  Ihandle* dialog = IupDialog(IupHbox(f1, a, f2, sized, nullptr));
  IupSetAttribute(dialog, "RASTERSIZE", "100x30");
  iupComputeLayout(dialog);
  EXPECT_EQ(Rects({f1, a, f2, sized}), (std::vector<Rect>{{0, 0, 41, 0}, {41, 0, 10, 5}, {51, 0, 42, 0}, {93, 0, 7, 0}}));

  // The same in a vbox, along the height.
  Ihandle* g1 = IupCreate("fill", nullptr);
  Ihandle* g2 = IupCreate("fill", nullptr);
  Ihandle* b = Control(10, 6);
  Ihandle* column = IupDialog(IupVbox(g1, b, g2, nullptr));
  IupSetAttribute(column, "RASTERSIZE", "30x51");
  // 51 less the button's 6 leaves 45, shared as 22 and 23.
  iupComputeLayout(column);
  EXPECT_EQ(Rects({g1, b, g2}), (std::vector<Rect>{{0, 0, 0, 22}, {0, 22, 10, 6}, {0, 28, 0, 23}}));
}

TEST_F(Layout, ShrinkGivesExpandingChildrenLessThanTheirNaturalWidth) {
  Ihandle* a = Control(40, 5, "HORIZONTAL");
  Ihandle* b = Control(40, 5, "HORIZONTAL");
  Ihandle* dialog = IupDialog(IupHbox(a, b, nullptr));
  IupSetAttribute(dialog, "RASTERSIZE", "50x10");
  iupComputeLayout(dialog);
  // Without SHRINK the box keeps its natural width past the dialog's.
  EXPECT_EQ(dialog->currentw, 50);
  EXPECT_EQ(dialog->firstchild->currentw, 80);
  EXPECT_EQ(a->currentw, 40);

  // Now the missing 30 pixels are taken from the children that expand, 15 each, which leaves them
  // 25 of their natural 40.
  IupSetAttribute(dialog, "SHRINK", "YES");
  iupComputeLayout(dialog);
  EXPECT_EQ(dialog->currentw, 50);
  EXPECT_EQ(Rects({a, b}), (std::vector<Rect>{{0, 0, 25, 5}, {25, 0, 25, 5}}));

  // Exactly "YES": the flag is off again for the next layout.
  IupSetAttribute(dialog, "SHRINK", "yes");
  iupComputeLayout(dialog);
  EXPECT_EQ(a->currentw, 40);
}

TEST_F(Layout, BoxSizeIsAMinimumAlongItsAxisOnly) {
  Ihandle* a = Control(10, 10);
  Ihandle* row = IupHbox(a, nullptr);
  IupSetAttribute(row, "SIZE", "200x50");
  // Called directly, so the natural size is seen without a dialog around it. The hbox takes the
  // 200 but ignores the 50, its height coming from the 10-pixel child.
  iupSetNaturalSize(row);
  EXPECT_EQ(row->naturalw, 200);
  EXPECT_EQ(row->naturalh, 10);

  Ihandle* b = Control(10, 10);
  Ihandle* column = IupVbox(b, nullptr);
  IupSetAttribute(column, "SIZE", "200x50");
  iupSetNaturalSize(column);
  EXPECT_EQ(column->naturalw, 10);
  EXPECT_EQ(column->naturalh, 50);

  // A zbox takes both parts; a larger child raises them.
  Ihandle* c = Control(300, 10);
  Ihandle* stack = IupZbox(c, nullptr);
  IupSetAttribute(stack, "SIZE", "200x50");
  iupSetNaturalSize(stack);
  EXPECT_EQ(stack->naturalw, 300);
  EXPECT_EQ(stack->naturalh, 50);
}

TEST_F(Layout, ZboxAlignmentPlacesTheChildInItsRoom) {
  struct Case {
    const char* alignment;
    int x, y;
  };
  // A 10x10 child in 100x80 has 90 and 70 to spare, so the far edges are at 90 and 70 and the
  // centres at 45 and 35. A text that names one side centres the other axis. Case matters: "se"
  // ends up in the top left corner.
  const Case cases[] = {{"SE", 90, 70}, {"NW", 0, 0},    {nullptr, 0, 0},  {"ACENTER", 45, 35}, {"NORTH", 45, 0},
                        {"ABOTTOM", 45, 70}, {"WEST", 0, 35}, {"ARIGHT", 90, 35}, {"NE", 90, 0},   {"SW", 0, 70},
                        {"se", 0, 0}};
  for (const Case& c : cases) {
    Ihandle* child = Control(10, 10);
    // The expanding second child lets the zbox grow to the whole dialog, so the first has room to
    // move in.
    Ihandle* stack = IupZbox(child, Control(1, 1, "YES"), nullptr);
    // A zbox is made with "NE"; the case without a value removes it.
    IupSetAttribute(stack, "ALIGNMENT", c.alignment);
    Ihandle* dialog = IupDialog(stack);
    IupSetAttribute(dialog, "RASTERSIZE", "100x80");
    iupComputeLayout(dialog);
    EXPECT_EQ(R(stack), (Rect{0, 0, 100, 80}));
    EXPECT_EQ(child->x, c.x) << (c.alignment ? c.alignment : "none");
    EXPECT_EQ(child->y, c.y) << (c.alignment ? c.alignment : "none");
    IupDestroy(dialog);
  }
}

TEST_F(Layout, MarginGapAndAlignmentPlaceBoxChildren) {
  Ihandle* a = Control(10, 10);
  Ihandle* b = Control(20, 10);
  Ihandle* column = IupVbox(a, b, nullptr);
  IupSetAttribute(column, "MARGIN", "5x3");
  IupSetAttribute(column, "GAP", "2");
  IupSetAttribute(column, "ALIGNMENT", "ACENTER");
  Ihandle* dialog = IupDialog(column);
  iupComputeLayout(dialog);
  // The width is the wider child plus both margins, 20 + 2 * 5 = 30, and the height is 10 + 2 + 10
  // + 2 * 3 = 28. The narrow button is centred in the inner 20, at 5 + 5 = 10.
  EXPECT_EQ(R(column), (Rect{0, 0, 30, 28}));
  EXPECT_EQ(Rects({a, b}), (std::vector<Rect>{{10, 3, 10, 10}, {5, 15, 20, 10}}));

  IupSetAttribute(column, "ALIGNMENT", "ARIGHT");
  iupComputeLayout(dialog);
  EXPECT_EQ(a->x, 15);

  Ihandle* c = Control(10, 4);
  Ihandle* d = Control(10, 10);
  Ihandle* row = IupHbox(c, d, nullptr);
  IupSetAttribute(row, "MARGIN", "1x2");
  IupSetAttribute(row, "GAP", "3");
  IupSetAttribute(row, "ALIGNMENT", "ABOTTOM");
  Ihandle* other = IupDialog(row);
  iupComputeLayout(other);
  // Along the row, 1 + 10 + 3 + 10 + 1 = 25. The shorter button drops to the bottom of the inner
  // height, at 2 + 10 - 4 = 8.
  EXPECT_EQ(R(row), (Rect{0, 0, 25, 14}));
  EXPECT_EQ(Rects({c, d}), (std::vector<Rect>{{1, 8, 10, 4}, {14, 2, 10, 10}}));
}

TEST_F(Layout, FrameInsetsAndRadioPassTheirChildThrough) {
  Ihandle* a = Control(30, 20, "YES");
  Ihandle* frame = IupCreate("frame", nullptr);
  IupAppend(frame, a);
  Ihandle* dialog = IupDialog(frame);
  IupSetAttribute(dialog, "RASTERSIZE", "100x60");
  iupComputeLayout(dialog);
  // The frame adds 18 on the left, 12 above, and 8 each on the right and below. At 100x60 that
  // leaves the child 74x40.
  EXPECT_EQ(frame->naturalw, 30 + 18 + 8);
  EXPECT_EQ(frame->naturalh, 20 + 12 + 8);
  EXPECT_EQ(R(frame), (Rect{0, 0, 100, 60}));
  EXPECT_EQ(R(a), (Rect{18, 12, 100 - 26, 60 - 20}));
}

TEST_F(Layout, ExpandReadsExactTexts) {
  // 0xC0 holds the horizontal bits and 0x30 the vertical ones; "YES" and an unset attribute give
  // both. The lower-case texts end up with the same bits as "VERTICAL", so "no" does not switch
  // expansion off.
  const std::pair<const char*, uint32_t> cases[] = {
      {nullptr, 0xF0}, {"YES", 0xF0}, {"NO", 0}, {"HORIZONTAL", 0xC0}, {"VERTICAL", 0x30}, {"yes", 0x30}, {"no", 0x30}};
  for (const auto& [text, bits] : cases) {
    Ihandle* e = IupLabel("t");
    if (text) IupSetAttribute(e, "EXPAND", text);
    iupGetExpand(e);
    EXPECT_EQ(e->expand, bits) << (text ? text : "unset");
    IupDestroy(e);
  }
}

TEST_F(Layout, DialogSizeTexts) {
  // A bare dialog: border 8 wide, 8 + 16 (the title bar) high.
  struct Case {
    const char* size;
    int w, h;
  };
  // The fractions are of a 1920x1080 screen, less the decoration: HALF is 960 - 8 = 952 and THIRD
  // is 360 - 24 = 336. Plain numbers are taken whole, and a part without a number leaves the
  // natural 10 or 20.
  const Case cases[] = {
      {"HALFxTHIRD", 952, 336}, {"halfxthird", 952, 336}, {"50%x25%", 952, 246}, {"%50x%25", 952, 246},
      {"300x", 300, 20},        {"%x", 10, 20},           {"x40", 10, 40},       {"FULLxSIXTH", 1912, 156},
      {"TWOTHIRDxFOURFIFTH", 1272, 840}};
  for (const Case& c : cases) {
    Ihandle* dialog = IupDialog(Control(10, 20));
    IupSetAttribute(dialog, "SIZE", c.size);
    iupComputeLayout(dialog);
    EXPECT_EQ(dialog->currentw, c.w) << c.size;
    EXPECT_EQ(dialog->currenth, c.h) << c.size;
    IupDestroy(dialog);
  }
  // RASTERSIZE wins over SIZE.
  Ihandle* dialog = IupDialog(Control(10, 20));
  IupSetAttribute(dialog, "SIZE", "HALFxHALF");
  IupSetAttribute(dialog, "RASTERSIZE", "100x100");
  iupComputeLayout(dialog);
  EXPECT_EQ(R(dialog), (Rect{0, 0, 100, 100}));
}

TEST_F(Layout, SizeTextParsing) {
  int w = -1, h = -1;
  // The result is a pair of bits, 1 for a width read and 2 for a height. A part that can't be read
  // leaves its variable alone, hence the -1 beforehand.
  EXPECT_EQ(iupParseSize(nullptr, "12x34", &w, &h), 3);
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(12, 34));
  w = h = -1;
  EXPECT_EQ(iupParseSize(nullptr, "abcx7", &w, &h), 2);
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(-1, 7));
  EXPECT_EQ(iupParseWidth(nullptr, "%", &w), 0);
  EXPECT_EQ(iupParseWidth(nullptr, "QUARTER", &w), 1);
  EXPECT_EQ(w, 480) << "no decoration outside dialogs";
  // Only the first 47 characters count.
  const std::string longText = std::string(46, ' ') + "5" + "9";
  // The 5 is the 47th character and the 9 the 48th, so the text reads as 5, not 59.
  EXPECT_EQ(iupParseWidth(nullptr, longText.c_str(), &w), 1);
  EXPECT_EQ(w, 5);
  EXPECT_EQ(iupParseWidth(nullptr, "99999999999999", &w), 1);
  EXPECT_EQ(w, INT32_MAX);
}

TEST_F(Layout, NarrowerBoxWrapsALabelTaller) {
  Ihandle* text = Sized(IupLabel("words"), 100, 10, "HORIZONTAL");
  Ihandle* dialog = IupDialog(IupHbox(text, nullptr));
  IupSetAttribute(dialog, "RASTERSIZE", "100x200");
  iupComputeLayout(dialog);
  EXPECT_EQ(text->currenth, 10);
  IupSetAttribute(dialog, "SHRINK", "YES");
  IupSetAttribute(dialog, "RASTERSIZE", "40x200");
  iupComputeLayout(dialog);
  // SHRINK lets the box go below its natural 100; the label narrows to 40 and wraps to three lines
  // of 10.
  EXPECT_EQ(text->currentw, 40);
  EXPECT_EQ(text->currenth, 30);
}

TEST_F(Layout, RefreshOnlyForAMappedDialog) {
  Ihandle* a = Control(10, 10);
  Ihandle* dialog = fake.Label(IupDialog(IupHbox(a, nullptr)), "dialog");
  // The refresh starts at the button and works on the dialog above it. Without a native widget
  // that dialog counts as unmapped, and nothing is asked of the table.
  IupRefresh(a);
  EXPECT_TRUE(fake.Take().empty());
  dialog->native = iuptest::FakeWidget(1);
  IupSetAttribute(dialog, "RASTERSIZE", "50x50");
  IupRefresh(a);
  EXPECT_EQ(fake.Take(), (std::vector<std::string>{"map new dialog", "resize dialog"}));
  EXPECT_EQ(R(dialog), (Rect{0, 0, 50, 50}));
  // Cleared again so that the teardown does not meet the made-up pointer as a widget.
  dialog->native = nullptr;
}

}  // namespace
