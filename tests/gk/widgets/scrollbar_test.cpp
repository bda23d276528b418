// The scroll bar: arrows, track and thumb for its size and range, ranges a
// script gets wrong, the commands of presses, drags, held arrows and keys,
// and drag-scrolling of the content with its coasting.
#include "gk/widgets/gkscrollbar.h"
#include "tests/gk/widgets/fonttestsupport.h"
#include "tests/support/capturedlog.h"

namespace widgettest {
namespace {

constexpr int32_t kPress = MOUSE_LEFT | MOUSE_PRESSED;
constexpr int32_t kRelease = MOUSE_LEFT;

class ScrollBarTest : public FontTest {
 protected:
  // A vertical bar 16 x 116 at (0, 0), range 0..100, page 25.
  void SetUp() override {
    FontTest::SetUp();
    Place(bar, 0, 0, 16, 116);
    bar.SetRange(0, 100, 25);
  }
  std::vector<int32_t> Codes() const {
    std::vector<int32_t> codes;
    for (const auto& c : owner.commands) codes.push_back(c.code);
    return codes;
  }
  // The values of the WNDCMD_SCROLLED commands.
  std::vector<float> Scrolled() const {
    std::vector<float> values;
    for (const auto& c : owner.commands)
      if (c.code == WNDCMD_SCROLLED) values.push_back(c.data.Float(0));
    return values;
  }
  static CmdData Drag(float c, float v = 0) {
    CmdData d;
    d.SetFloat(1, c);
    d.SetFloat(3, v);
    return d;
  }
  void Command(int32_t code, const CmdData& d) { bar.HandleCommand(0, code, &d); }

  RecordingTarget owner{"owner", nullptr};
  GKScrollBar bar{&owner, nullptr};
};

TEST_F(ScrollBarTest, ArrowsTrackAndThumbFollowSizeRangeAndPosition) {
  EXPECT_EQ(bar.kind, WNDKIND_SCROLLBAR);
  EXPECT_EQ(bar.horizontal, 0);
  EXPECT_FLOAT_EQ(bar.arrow1End, 16);
  EXPECT_FLOAT_EQ(bar.arrow2Start, 100);
  EXPECT_FLOAT_EQ(bar.trackLength, 84);
  bar.SetPos(50);
  EXPECT_FLOAT_EQ(bar.thumbStart, 47.5f);
  EXPECT_FLOAT_EQ(bar.thumbEnd, 68.5f);
  // The thumb's three pieces: 8-unit caps, the middle stretched.
  EXPECT_FLOAT_EQ(bar.Quad(5).positions[1], 47.5f);
  EXPECT_FLOAT_EQ(bar.Quad(5).positions[7], 55.5f);
  EXPECT_FLOAT_EQ(bar.Quad(7).positions[7], 68.5f);
  EXPECT_FLOAT_EQ(bar.Quad(7).texcoords[7], 1.0f);
  // Positions outside the range are clamped.
  bar.SetPos(500);
  EXPECT_FLOAT_EQ(bar.position, 100);
  EXPECT_FLOAT_EQ(bar.thumbEnd, 100);
  // Shorter than three thicknesses: thirds.
  bar.SetSize(16, 40);
  EXPECT_FLOAT_EQ(bar.arrow1End, 40.0f / 3);
  EXPECT_FLOAT_EQ(bar.arrow2Start, 40 - 40.0f / 3);
  EXPECT_FLOAT_EQ(bar.trackLength, 40.0f / 3);
  // Without arrows the track is the whole bar; wider than high it lies
  // along x, its texture turned.
  const int32_t noArrows = 1;
  bar.SetProperty(WNDPROP_STYLE, &noArrows);
  bar.SetPosition(10, 200);
  bar.SetSize(200, 16);
  EXPECT_EQ(bar.horizontal, 1);
  EXPECT_FLOAT_EQ(bar.arrow1End, 10);
  EXPECT_FLOAT_EQ(bar.trackLength, 200);
  int32_t state = 0;
  EXPECT_EQ(bar.GetProperty(WNDPROP_SCROLLSTATE, &state), WNDPROPTYPE_INT);
  EXPECT_EQ(state, 3);
}

TEST_F(ScrollBarTest, RangesAScriptGetsWrongAreMadeWhole) {
  kestest::CapturedLog log;
  bar.SetRange(10, 5, 2);
  EXPECT_FLOAT_EQ(bar.minimum, 10);
  EXPECT_FLOAT_EQ(bar.maximum, 10);
  EXPECT_FLOAT_EQ(bar.thumbFraction, 1);
  EXPECT_EQ(std::count(log.text.begin(), log.text.end(), '\n'), 1) << log.text;
  EXPECT_TRUE(asserts.empty());
  // Through the properties, as a script sets MIN above MAX.
  const int32_t min = 50;
  bar.SetProperty(WNDPROP_MIN, &min);
  EXPECT_FLOAT_EQ(bar.maximum, 50);
  struct Case {
    float page, kept;
  } cases[] = {{0, 100}, {-3, 100}, {150, 100}, {40, 40}};
  for (const Case& c : cases) {
    bar.SetRange(0, 100, c.page);
    EXPECT_FLOAT_EQ(bar.pageSize, c.kept) << c.page;
    EXPECT_FLOAT_EQ(bar.position, 0);
  }
  // A page as large as the maximum of a range not starting at 0 still only
  // fills the track.
  bar.SetRange(50, 100, 100);
  EXPECT_FLOAT_EQ(bar.thumbFraction, 1);
  EXPECT_FLOAT_EQ(bar.thumbEnd - bar.thumbStart, bar.trackLength);
}

TEST_F(ScrollBarTest, PressesSendLinePageAndThumbCommands) {
  bar.SetPos(50);  // thumb 47.5..68.5
  struct Case {
    float y;
    int32_t code;
  } cases[] = {{30, WNDCMD_PAGEUP}, {80, WNDCMD_PAGEDOWN}};
  for (const Case& c : cases) {
    owner.commands.clear();
    EXPECT_EQ(bar.HandleMouseButton(kPress, 8, c.y, 0), 1);
    EXPECT_EQ(bar.HandleMouseButton(kRelease, 8, c.y, 0), 1);
    EXPECT_EQ(Codes(), std::vector<int32_t>{c.code}) << c.y;
  }
  // The thumb: dragged by 21 of the 63 units it can move, a third of the
  // range; the release names the position the owner set meanwhile.
  owner.commands.clear();
  bar.HandleMouseButton(kPress, 8, 50, 0);
  EXPECT_EQ(CaptureTarget, &bar);
  EXPECT_EQ(bar.HandleMouseMove(8, 71, 0), 1);
  EXPECT_EQ(bar.HandleMouseMove(8, 500, 0), 1);
  EXPECT_EQ(Scrolled().size(), 2u);
  EXPECT_NEAR(Scrolled()[0], 50 + 100.0f / 3, 1e-3);
  EXPECT_FLOAT_EQ(Scrolled()[1], 100);
  bar.SetPos(75);
  bar.HandleMouseButton(kRelease, 8, 500, 0);
  EXPECT_EQ(CaptureTarget, nullptr);
  ASSERT_EQ(owner.commands.back().code, WNDCMD_THUMBRELEASED);
  EXPECT_FLOAT_EQ(owner.commands.back().data.Float(0), 75);
  // Outside the bar a press only lets the capture go; other buttons are
  // not taken.
  bar.SetCapture();
  owner.commands.clear();
  EXPECT_EQ(bar.HandleMouseButton(kPress, 40, 50, 0), 1);
  EXPECT_EQ(CaptureTarget, nullptr);
  EXPECT_EQ(bar.HandleMouseButton(MOUSE_RIGHT | MOUSE_PRESSED, 8, 50, 0), 0);
  EXPECT_TRUE(owner.commands.empty());
}

TEST_F(ScrollBarTest, AFullPageFillsTheTrackAndDragsDoNothing) {
  bar.SetRange(0, 100, 100);
  EXPECT_FLOAT_EQ(bar.thumbStart, 16);
  EXPECT_FLOAT_EQ(bar.thumbEnd, 100);
  bar.HandleMouseButton(kPress, 8, 50, 0);
  EXPECT_EQ(bar.HandleMouseMove(8, 90, 0), 0);
  Command(WNDCMD_DRAGSCROLLBEGIN, Drag(50));
  Command(WNDCMD_DRAGSCROLLMOVE, Drag(10));
  Command(WNDCMD_DRAGSCROLLEND, Drag(10, 5));
  EXPECT_TRUE(Scrolled().empty());
  EXPECT_EQ(bar.m_enableupdates, 0);
  // A range ending at 0, or a bar of no length, gives no factor to divide
  // by.
  bar.SetRange(-100, 0, 10);
  Command(WNDCMD_DRAGSCROLLMOVE, Drag(10));
  bar.SetSize(0, 0);
  bar.SetRange(0, 100, 10);
  Command(WNDCMD_DRAGSCROLLMOVE, Drag(10));
  EXPECT_TRUE(Scrolled().empty());
}

TEST_F(ScrollBarTest, AHeldArrowRepeatsAfterADelayUntilReleased) {
  EXPECT_EQ(bar.HandleMouseButton(kPress, 8, 110, 0), 1);
  EXPECT_EQ(Codes(), std::vector<int32_t>{WNDCMD_LINEDOWN});
  EXPECT_EQ(CaptureTarget, &bar);
  EXPECT_EQ(bar.m_enableupdates, 1);
  // The second command just after 0.38 s, then one just after every 0.05 s.
  struct Step {
    float dt;
    size_t sent;
  } steps[] = {{0.379f, 1}, {0.002f, 2}, {0.048f, 2}, {0.003f, 3}, {0.047f, 3}, {0.003f, 4}};
  for (const Step& s : steps) {
    bar.Update(s.dt);
    EXPECT_EQ(owner.commands.size(), s.sent);
  }
  for (const auto& c : owner.commands) EXPECT_EQ(c.code, WNDCMD_LINEDOWN);
  bar.HandleMouseButton(kRelease, 8, 110, 0);
  EXPECT_EQ(CaptureTarget, nullptr);
  EXPECT_EQ(bar.m_enableupdates, 0);
  EXPECT_EQ(bar.dragMode, GKScrollBar::kNoDrag);
  // The first arrow says line up; a bar deleted while an arrow is held
  // gives the capture back.
  auto held = std::make_unique<GKScrollBar>(&owner, nullptr);
  Place(*held, 0, 0, 16, 116);
  held->HandleMouseButton(kPress, 8, 4, 0);
  EXPECT_EQ(owner.commands.back().code, WNDCMD_LINEUP);
  EXPECT_EQ(CaptureTarget, held.get());
  held.reset();
  EXPECT_EQ(CaptureTarget, nullptr);
}

TEST_F(ScrollBarTest, AFlickCoastsAndSlowsUntilItStops) {
  // Range 0..100, page 50 on a bar 100 long: k = (100 + 100) / 100 x 50 /
  // 100 = 1.
  bar.SetSize(16, 100);
  bar.SetRange(0, 100, 50);
  bar.SetPos(100);
  Command(WNDCMD_DRAGSCROLLBEGIN, Drag(40));
  Command(WNDCMD_DRAGSCROLLEND, Drag(40, 2));
  EXPECT_FLOAT_EQ(bar.flingVelocity, -200);
  EXPECT_EQ(bar.m_enableupdates, 1);
  owner.commands.clear();
  // One step per 1/30 s: 34 steps scroll, the 35th finds the speed below
  // 0.1 and stops.
  int steps = 0;
  while (bar.flingVelocity != 0 && steps < 100) {
    bar.Update(1.0f / 30 + 1e-5f);
    ++steps;
  }
  EXPECT_EQ(steps, 35);
  EXPECT_EQ(Scrolled().size(), 34u);
  EXPECT_FLOAT_EQ(Scrolled()[0], 0);  // 100 - 160, clamped
  EXPECT_FLOAT_EQ(bar.position, 0);
  EXPECT_EQ(bar.m_enableupdates, 0);
  // A fast flick is limited to 400 per step.
  Command(WNDCMD_DRAGSCROLLEND, Drag(40, -50));
  EXPECT_FLOAT_EQ(bar.flingVelocity, 400);
}

TEST_F(ScrollBarTest, DraggingPastTheEndClampsAndReversingScrollsBackAtOnce) {
  bar.SetSize(16, 100);
  bar.SetRange(0, 100, 50);
  bar.SetPos(80);
  Command(WNDCMD_DRAGSCROLLBEGIN, Drag(50));
  Command(WNDCMD_DRAGSCROLLMOVE, Drag(40));  // 10 up: 90
  Command(WNDCMD_DRAGSCROLLMOVE, Drag(0));   // 130: clamped, re-anchored at 0
  Command(WNDCMD_DRAGSCROLLMOVE, Drag(5));   // back by 5 at once
  EXPECT_EQ(Scrolled(), (std::vector<float>{90, 100, 95}));
  // A horizontal bar reads words 0 and 2.
  bar.SetSize(116, 16);
  bar.SetRange(0, 100, 50);
  CmdData d;
  d.SetFloat(0, 30);
  d.SetFloat(1, 999);
  Command(WNDCMD_DRAGSCROLLBEGIN, d);
  d.SetFloat(0, 10);
  Command(WNDCMD_DRAGSCROLLMOVE, d);
  EXPECT_GT(Scrolled().back(), 0);
  EXPECT_LT(Scrolled().back(), 100);
}

TEST_F(ScrollBarTest, KeysOfTheBarsOwnAxisAreTakenOthersClimb) {
  GKWnd parent(nullptr, nullptr, WNDKIND_WINDOW, 0);
  parent.AddChild(&bar);
  struct Case {
    int32_t key;
    bool horizontal;
    int32_t code;  // 0: not taken
  } cases[] = {
      {KEY_PAGEUP, false, WNDCMD_PAGEUP}, {KEY_PAGEDOWN, true, WNDCMD_PAGEDOWN}, {KEY_HOME, false, WNDCMD_TOP},
      {KEY_END, true, WNDCMD_BOTTOM},     {KEY_UP, false, WNDCMD_LINEUP},        {KEY_PAD_DOWN, false, WNDCMD_LINEDOWN},
      {KEY_LEFT, false, 0},               {KEY_RIGHT, false, 0},                 {KEY_LEFT, true, WNDCMD_LINEUP},
      {KEY_PAD_RIGHT, true, WNDCMD_LINEDOWN}, {KEY_UP, true, 0},             {'a', false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    bar.SetSize(c.horizontal ? 116 : 16, c.horizontal ? 16 : 116);
    owner.commands.clear();
    EXPECT_EQ(bar.HandleKey(c.key, 1, 0), c.code ? 1 : 0);
    EXPECT_EQ(Codes(), c.code ? std::vector<int32_t>{c.code} : std::vector<int32_t>{});
    EXPECT_EQ(bar.HandleKey(c.key, 0, 0), 0);  // releases climb
  }
  parent.RemoveChild(&bar);
}

}  // namespace
}  // namespace widgettest
