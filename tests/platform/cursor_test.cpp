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

// A 1600 x 1000 picture stretched over the 640 x 480 client area (the
// window system resized the window under it): pointer messages, wheel
// points turned to the client and client points turned to the screen are
// points of the picture, so a click lands on what the picture shows there.
TEST_F(CursorTest, PointerPositionsArePointsOfThePictureStretchedOverTheWindow) {
  ASSERT_TRUE(SetWindowPictureSize(m_w, 1600, 1000));
  EXPECT_FALSE(SetWindowPictureSize(0x7777777, 1600, 1000));
  struct Case {
    Point client, picture;
  };
  // x times 2.5, y times 25 / 12, rounded down.
  const Case cases[] = {{{0, 0}, {0, 0}}, {{7, 8}, {17, 16}}, {{320, 240}, {800, 500}}, {{639, 479}, {1597, 997}}};
  for (const Case& c : cases) {
    Recorder::Clear();
    InjectMouseMove(m_w, c.client.x, c.client.y);
    InjectMouseButton(m_w, MouseButton::kLeft, true, c.client.x, c.client.y);
    InjectMouseButton(m_w, MouseButton::kLeft, false, c.client.x, c.client.y);
    InjectMouseWheel(m_w, WHEEL_DELTA, c.client.x, c.client.y);
    Pump();
    const intptr_t want = MakeLParam(c.picture.x, c.picture.y);
    ASSERT_EQ(Recorder::Of(WM_MOUSEMOVE).size(), 1u);
    EXPECT_EQ(Recorder::Of(WM_MOUSEMOVE)[0].lParam, want) << c.client.x;
    ASSERT_EQ(Recorder::Of(WM_LBUTTONDOWN).size(), 1u);
    EXPECT_EQ(Recorder::Of(WM_LBUTTONDOWN)[0].lParam, want) << c.client.x;
    EXPECT_EQ(Recorder::Of(WM_LBUTTONUP)[0].lParam, want) << c.client.x;
    ASSERT_EQ(Recorder::Of(WM_MOUSEWHEEL).size(), 1u);
    Point wheel{XFromLParam(Recorder::Of(WM_MOUSEWHEEL)[0].lParam), YFromLParam(Recorder::Of(WM_MOUSEWHEEL)[0].lParam)};
    EXPECT_EQ(wheel, (Point{100 + c.client.x, 50 + c.client.y}));  // screen coordinates, as ever
    ASSERT_TRUE(ScreenToClient(m_w, &wheel));
    EXPECT_EQ(wheel, c.picture) << c.client.x;
  }
  // A picture point goes to the screen at the first client point showing
  // it; a cursor put there comes back as that very point (the picture's
  // centre, where a captured pointer is held, among them), though the
  // client point shows two or three picture points.
  for (const Point picture : {Point{800, 500}, Point{801, 501}, Point{3, 2}}) {
    Point screen = picture;
    ASSERT_TRUE(ClientToScreen(m_w, &screen));
    Recorder::Clear();
    SetCursorPosition(screen.x, screen.y);
    Pump();
    ASSERT_EQ(Recorder::Of(WM_MOUSEMOVE).size(), 1u);
    EXPECT_EQ(Recorder::Of(WM_MOUSEMOVE)[0].lParam, MakeLParam(picture.x, picture.y)) << picture.x;
  }
  Point screen{801, 501};
  ASSERT_TRUE(ClientToScreen(m_w, &screen));
  EXPECT_EQ(screen, (Point{100 + 321, 50 + 241}));
  // A picture smaller than the window: each picture point has client
  // points of its own, the first of them given to the screen.
  ASSERT_TRUE(SetWindowPictureSize(m_w, 320, 240));
  Recorder::Clear();
  InjectMouseMove(m_w, 639, 1);
  Pump();
  EXPECT_EQ(Recorder::Of(WM_MOUSEMOVE)[0].lParam, MakeLParam(319, 0));
  screen = Point{319, 239};
  ASSERT_TRUE(ClientToScreen(m_w, &screen));
  EXPECT_EQ(screen, (Point{100 + 638, 50 + 478}));
  // No picture (a side of 0): client points again.
  ASSERT_TRUE(SetWindowPictureSize(m_w, 0, 0));
  Recorder::Clear();
  InjectMouseMove(m_w, 7, 8);
  Pump();
  EXPECT_EQ(Recorder::Of(WM_MOUSEMOVE)[0].lParam, MakeLParam(7, 8));
}

// A 1280 x 1024 picture shown at its own shape in the 640 x 480 client area
// (a full-screen window on a screen of another shape): 600 x 480 in the
// middle, bands of 20 left and right. The pointer maps through the same
// placement; a point in a band lies outside the picture.
TEST_F(CursorTest, APictureKeptAtItsShapeIsPlacedInTheMiddleAndThePointerMapsThroughIt) {
  EXPECT_EQ(PicturePlacement(1280, 1024, 640, 480, true), (Rect{20, 0, 620, 480}));
  EXPECT_EQ(PicturePlacement(1280, 720, 640, 480, true), (Rect{0, 60, 640, 420}));
  EXPECT_EQ(PicturePlacement(1280, 720, 640, 360, true), (Rect{0, 0, 640, 360}));
  EXPECT_EQ(PicturePlacement(1280, 1024, 640, 480, false), (Rect{0, 0, 640, 480}));
  EXPECT_EQ(PicturePlacement(0, 1024, 640, 480, true), Rect{});
  EXPECT_EQ(PicturePlacement(1, 100000, 640, 480, true), (Rect{319, 0, 320, 480}));

  ASSERT_TRUE(SetWindowPictureSize(m_w, 1280, 1024, true));
  struct Case {
    Point client, picture;
  };
  // x: (x - 20) times 32 / 15, y: times 32 / 15, rounded down.
  const Case cases[] = {{{20, 0}, {0, 0}}, {{320, 240}, {640, 512}}, {{619, 479}, {1277, 1021}}, {{5, 100}, {-32, 213}},
                        {{630, 10}, {1301, 21}}};
  for (const Case& c : cases) {
    Recorder::Clear();
    InjectMouseButton(m_w, MouseButton::kLeft, true, c.client.x, c.client.y);
    Pump();
    ASSERT_EQ(Recorder::Of(WM_LBUTTONDOWN).size(), 1u);
    EXPECT_EQ(Recorder::Of(WM_LBUTTONDOWN)[0].lParam, MakeLParam(c.picture.x, c.picture.y)) << c.client.x;
    InjectMouseButton(m_w, MouseButton::kLeft, false, c.client.x, c.client.y);
    Pump();
  }
  // The picture's centre, where a captured pointer is held, is the client
  // area's, and comes back as itself.
  Point screen{640, 512};
  ASSERT_TRUE(ClientToScreen(m_w, &screen));
  EXPECT_EQ(screen, (Point{100 + 320, 50 + 240}));
  Recorder::Clear();
  SetCursorPosition(screen.x, screen.y);
  Pump();
  ASSERT_EQ(Recorder::Of(WM_MOUSEMOVE).size(), 1u);
  EXPECT_EQ(Recorder::Of(WM_MOUSEMOVE)[0].lParam, MakeLParam(640, 512));
  ASSERT_TRUE(SetWindowPictureSize(m_w, 0, 0));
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
