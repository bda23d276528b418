// The code every driver shares: colour packing, the callback setters and the
// pointer-motion handling of a driver's window side.
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <vector>

#include "include/cwindisplay.h"
#include "platform/cursor.h"
#include "platform/headless.h"
#include "platform/message.h"
#include "platform/window.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"

namespace {

using kestest::RecordingGKGL;

TEST(GKGLBase, PackColorForEachDepth) {
  struct Case {
    uint8_t bits;
    uint32_t packed;
  };
  // 0xFF8040 splits for 15 bits into 31, 16 and 8, packed as 31 << 10 | 16 << 5 | 8 = 0x7E08. For
  // 16 bits green keeps six bits: 31 << 11 | 32 << 5 | 8 = 0xFC08. Depths 8 and 12 pack no colour
  // and give fixed values instead.
  const Case cases[] = {{15, 0x7E08}, {16, 0xFC08}, {24, 0xFF8040}, {32, 0xFF8040}, {8, 255}, {12, 0xFFFFFFFF}};
  RecordingGKGL gl;
  for (const Case& c : cases) {
    gl.m_bits = c.bits;
    // The GKGL:: qualifier runs the base class's own code without virtual dispatch, whatever the
    // recording driver overrides.
    EXPECT_EQ(gl.GKGL::PackColor(0xFF8040), c.packed) << int(c.bits) << " bits";
  }
  gl.m_bits = 24;
  // At 24 bits the top byte is masked off; at 32 bits it passes through, so 0xAB survives.
  EXPECT_EQ(gl.GKGL::PackColor(0xAB123456), 0x123456u);
  gl.m_bits = 32;
  EXPECT_EQ(gl.GKGL::PackColor(0xAB123456), 0xAB123456u);
}

TEST(GKGLBase, UnpackColorForEachDepth) {
  struct Case {
    uint32_t pixel;
    int32_t bits;
    uint32_t rgb;
  };
  // Channels are shifted back up and their low bits stay zero: 31 << 3 = 0xF8, and the six-bit
  // green 63 << 2 = 0xFC. A round trip is therefore lossy: 0xFF8040 comes back from 15 or 16 bits
  // as 0xF88040.
  const Case cases[] = {{0x7FFF, 15, 0xF8F8F8},   {0xFFFF, 16, 0xF8FCF8}, {0x123456, 32, 0x123456},
                        {0x123456, 24, 0x123456}, {0x7E08, 15, 0xF88040}, {0xFC08, 16, 0xF88040},
                        {0x1234, 12, 0xFFFFFFFF}};
  RecordingGKGL gl;
  for (const Case& c : cases) EXPECT_EQ(gl.GKGL::UnpackColor(c.pixel, c.bits), c.rgb) << c.bits << " bits";

  testing::internal::CaptureStdout();
  const uint32_t white = gl.GKGL::UnpackColor(7, 8);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "uhh, yeah.\n");
  EXPECT_EQ(white, 0xFFFFFFu);
}

struct MotionSeen {
  float x, y, third, fourth;
  int32_t flags;
};

// user must be the address of a vector of MotionSeen, as SetUp passes it. Each call adds one
// record, so the vector's size is the number of callbacks.
void Motion(float x, float y, float third, float fourth, int32_t flags, void* user) {
  static_cast<std::vector<MotionSeen>*>(user)->push_back({x, y, third, fourth, flags});
}

// A driver on an 800 x 600 window whose client area starts at (100, 50) of
// the headless screen.
class MouseMove : public testing::Test {
 protected:
  static constexpr const char* kClass = "GKGLMouseMoveTest";

  void SetUp() override {
    headless = plat::UseHeadlessBackend();
    ASSERT_TRUE(headless) << "a window of an earlier test is still open";
    ASSERT_TRUE(plat::RegisterWindowClass(plat::WindowClass{kClass, &plat::DefaultWindowProc, 0}));
    window = plat::CreateWindow(kClass, "", plat::WS_POPUP | plat::WS_VISIBLE, 100, 50, 800, 600);
    ASSERT_NE(window, 0u);
    gl.m_hwnd = window;
    gl.m_width = 800;
    gl.m_height = 600;
    gl.GKGL::SetMotionCallback(&Motion, &seen);
    warps = headless->Cursor().warps;
  }
  // GoogleTest runs this even after a failed ASSERT in SetUp, so window may still be 0. The window
  // goes before the class it was made from.
  void TearDown() override {
    plat::DestroyWindow(window);
    plat::UnregisterWindowClass(kClass);
    // The warps posted motion to this thread's queue.
    plat::Message m;
    for (int i = 0; i < 1000 && plat::PeekWindowMessage(m, 0, 0, 0, true); ++i) {
    }
  }
  int Warps() const { return headless->Cursor().warps - warps; }

  std::shared_ptr<plat::HeadlessBackend> headless;
  plat::WindowHandle window = 0;
  RecordingGKGL gl;
  std::vector<MotionSeen> seen;
  int warps = 0;
};

TEST_F(MouseMove, UncapturedMotionReportsThePosition) {
  gl.HandleMouseMove(12.5f, 30.0f, 0x4);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].x, 12.5f);
  EXPECT_EQ(seen[0].y, 30.0f);
  EXPECT_EQ(seen[0].third, 0.0f);
  EXPECT_EQ(seen[0].fourth, 0.0f);
  EXPECT_EQ(seen[0].flags, 0x4);
  EXPECT_EQ(Warps(), 0);
}

TEST_F(MouseMove, CapturedMotionIsRelativeAndWarpsBackToTheCentre) {
  gl.m_mouseCaptured = 1;
  gl.HandleMouseMove(410, 300, 0);  // first after capture: the reference only
  // This event reports nothing but still becomes the reference: the next motion to 405 gives 405 -
  // 400 = 5, not 405 - 410 = -5.
  gl.HandleMouseMove(400, 300, 0);  // at the centre: swallowed
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(Warps(), 0);

  gl.HandleMouseMove(405, 300, 0x8);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].x, 5.0f);
  EXPECT_EQ(seen[0].y, 0.0f);
  EXPECT_EQ(seen[0].flags, kMotionRelative | 0x8);
  // The centre (400, 300) of the client area, on the screen.
  EXPECT_EQ(Warps(), 1);
  EXPECT_EQ(plat::CursorPosition(), (plat::Point{500, 350}));

  // The warp's own event at the centre is swallowed; the next motion is
  // measured from the centre.
  gl.HandleMouseMove(400, 300, 0);
  gl.HandleMouseMove(398, 297, 0);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].x, -2.0f);
  EXPECT_EQ(seen[1].y, -3.0f);
  EXPECT_EQ(Warps(), 2);
}

TEST_F(MouseMove, NoMovementAndUncapturingResetTheReference) {
  gl.m_mouseCaptured = 1;
  gl.HandleMouseMove(300.7f, 200.2f, 0);  // truncated to (300, 200)
  // Rounding instead of truncating would turn the two events into (301, 200) and (300, 201) and
  // report a movement.
  gl.HandleMouseMove(300.1f, 200.9f, 0);  // the same integer position
  EXPECT_TRUE(seen.empty());

  gl.m_mouseCaptured = 0;
  // An uncaptured event drops the stored reference. Otherwise (350, 250) after the new capture
  // would be compared with (300, 200) and reported as a jump of 50 in both directions.
  gl.HandleMouseMove(10, 10, 0);
  ASSERT_EQ(seen.size(), 1u);
  gl.m_mouseCaptured = 1;
  gl.HandleMouseMove(350, 250, 0);  // a new first event after capture
  EXPECT_EQ(seen.size(), 1u);
  gl.HandleMouseMove(351, 250, 0);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].x, 1.0f);
}

TEST_F(MouseMove, WithoutACallbackTheCursorStillReturnsToTheCentre) {
  gl.GKGL::SetMotionCallback(nullptr, nullptr);
  gl.m_mouseCaptured = 1;
  gl.HandleMouseMove(10, 10, 0);
  gl.HandleMouseMove(20, 10, 0);
  EXPECT_EQ(Warps(), 1);
  EXPECT_EQ(plat::CursorPosition(), (plat::Point{500, 350}));
  // Positions no window has do not break the handling.
  gl.HandleMouseMove(1e30f, -1e30f, 0);
  gl.HandleMouseMove(std::numeric_limits<float>::quiet_NaN(), 0, 0);
}

TEST(GKGLBase, CallbackSettersStoreThePairAndNullSwitchesOff) {
  RecordingGKGL gl;
  int user = 0;
  auto reset = [](void*) {};
  gl.GKGL::SetDeviceResetCallback(reset, &user);
  EXPECT_EQ(gl.m_deviceResetCallback, static_cast<GKDeviceResetCallback>(reset));
  EXPECT_EQ(gl.m_deviceResetUser, &user);
  gl.GKGL::SetDeviceResetCallback(nullptr, nullptr);
  EXPECT_EQ(gl.m_deviceResetCallback, nullptr);
  EXPECT_EQ(gl.GKGL::DriverCommand(11, &user, nullptr), 0);
}

}  // namespace
