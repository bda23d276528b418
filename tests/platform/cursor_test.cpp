#include "platform/cursor.h"

#include <gtest/gtest.h>

#include "platform/message.h"
#include "platform/windowinput.h"
#include "windowfixture.h"

namespace {

using namespace plat;
using wintest::Recorder;

class CursorTest : public wintest::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    m_w = Create(WS_POPUP | WS_VISIBLE, 100, 50, 640, 480);
    ASSERT_NE(m_w, 0u);
    Pump();
    Recorder::Clear();
  }
  void TearDown() override {
    ReleaseCapture();
    SetCursorShape(CursorShape::kArrow);
    while (CursorShowCount() < 0) ShowCursor(true);
    while (CursorShowCount() > 0) ShowCursor(false);
    WindowFixture::TearDown();
  }
  WindowHandle m_w = 0;
};

TEST_F(CursorTest, SettingThePositionInsideTheClientAreaMovesThePointerThere) {
  SetCursorPosition(130, 90);
  EXPECT_EQ(CursorPosition(), (Point{130, 90}));
  EXPECT_EQ(m_headless->Cursor().position, (Point{130, 90}));
  Pump();
  const auto moves = Recorder::Of(WM_MOUSEMOVE);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(XFromLParam(moves[0].lParam), 30);
  EXPECT_EQ(YFromLParam(moves[0].lParam), 40);
  ASSERT_EQ(Recorder::Of(WM_SETCURSOR).size(), 1u);
  EXPECT_EQ(LoWord(Recorder::Of(WM_SETCURSOR)[0].lParam), HTCLIENT);

  Recorder::Clear();
  SetCursorPosition(5, 5);  // outside every window
  Pump();
  EXPECT_TRUE(Recorder::Of(WM_MOUSEMOVE).empty());
  EXPECT_EQ(m_headless->Cursor().warps, 2);
}

TEST_F(CursorTest, ClientAndScreenCoordinatesFollowTheWindow) {
  Point p{10, 20};
  ASSERT_TRUE(ClientToScreen(m_w, &p));
  EXPECT_EQ(p, (Point{110, 70}));
  ASSERT_TRUE(SetWindowBounds(m_w, 300, 200, 0, 0, kBoundsNoSize));
  p = Point{10, 20};
  ASSERT_TRUE(ClientToScreen(m_w, &p));
  EXPECT_EQ(p, (Point{310, 220}));
  ASSERT_TRUE(ScreenToClient(m_w, &p));
  EXPECT_EQ(p, (Point{10, 20}));
  EXPECT_FALSE(ClientToScreen(0x7777777, &p));
}

TEST_F(CursorTest, ButtonsAndWheelCarryTheirKeyStateAndCoordinates) {
  InjectKey(m_w, VK_SHIFT, true);
  InjectMouseButton(m_w, MouseButton::kRight, true, 7, 8);
  InjectMouseButton(m_w, MouseButton::kRight, false, 7, 8);
  InjectMouseButton(m_w, MouseButton::kExtra2, true, 7, 8);
  InjectMouseButton(m_w, MouseButton::kExtra2, false, 7, 8);
  InjectMouseWheel(m_w, WHEEL_DELTA, 7, 8);
  InjectMouseWheel(m_w, -2 * WHEEL_DELTA, 7, 8);
  InjectKey(m_w, VK_SHIFT, false);
  Pump();
  const auto down = Recorder::Of(WM_RBUTTONDOWN);
  ASSERT_EQ(down.size(), 1u);
  EXPECT_EQ(down[0].wParam, MK_RBUTTON | MK_SHIFT);
  EXPECT_EQ(down[0].lParam, MakeLParam(7, 8));
  EXPECT_EQ(Recorder::Of(WM_RBUTTONUP)[0].wParam, MK_SHIFT);
  const auto extra = Recorder::Of(WM_XBUTTONDOWN);
  ASSERT_EQ(extra.size(), 1u);
  EXPECT_EQ(extra[0].wParam, MakeWParam(MK_XBUTTON2 | MK_SHIFT, XBUTTON2));
  const auto wheel = Recorder::Of(WM_MOUSEWHEEL);
  ASSERT_EQ(wheel.size(), 2u);
  EXPECT_EQ(WheelDeltaFromWParam(wheel[0].wParam), 120);
  EXPECT_EQ(WheelDeltaFromWParam(wheel[1].wParam), -240);
  EXPECT_EQ(LoWord(wheel[0].wParam), MK_SHIFT);
  EXPECT_EQ(wheel[0].lParam, MakeLParam(107, 58));  // screen coordinates
  EXPECT_EQ(CursorPosition(), (Point{107, 58}));
}

TEST_F(CursorTest, CaptureTakesEveryMouseMessageAndIsRecorded) {
  EXPECT_EQ(SetCapture(m_w), 0u);
  EXPECT_EQ(CaptureWindow(), m_w);
  EXPECT_EQ(m_headless->Cursor().capture, m_w);
  SetCursorPosition(50, 20);  // left of and above the window
  Pump();
  const auto moves = Recorder::Of(WM_MOUSEMOVE);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(XFromLParam(moves[0].lParam), -50);
  EXPECT_EQ(YFromLParam(moves[0].lParam), -30);
  EXPECT_TRUE(Recorder::Of(WM_SETCURSOR).empty());

  Recorder::Clear();
  EXPECT_TRUE(ReleaseCapture());
  EXPECT_EQ(CaptureWindow(), 0u);
  EXPECT_EQ(m_headless->Cursor().capture, 0u);
  const auto changed = Recorder::Of(WM_CAPTURECHANGED);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].lParam, 0);
  SetCursorPosition(50, 20);
  Pump();
  EXPECT_TRUE(Recorder::Of(WM_MOUSEMOVE).empty());
}

TEST_F(CursorTest, ShowCountAndTheInvisibleShapeAreRecorded) {
  EXPECT_TRUE(IsCursorShown());
  EXPECT_EQ(ShowCursor(false), -1);
  EXPECT_FALSE(IsCursorShown());
  EXPECT_EQ(m_headless->Cursor().showCount, -1);
  EXPECT_FALSE(m_headless->Cursor().shown);
  EXPECT_EQ(ShowCursor(false), -2);
  EXPECT_EQ(ShowCursor(true), -1);
  EXPECT_EQ(ShowCursor(true), 0);
  EXPECT_TRUE(m_headless->Cursor().shown);

  EXPECT_EQ(SetCursorShape(CursorShape::kInvisible), CursorShape::kArrow);
  EXPECT_FALSE(IsCursorShown());
  EXPECT_EQ(m_headless->Cursor().shape, CursorShape::kInvisible);
  EXPECT_FALSE(m_headless->Cursor().shown);
  EXPECT_EQ(SetCursorShape(CursorShape::kArrow), CursorShape::kInvisible);
  EXPECT_TRUE(m_headless->Cursor().shown);
}

}  // namespace
