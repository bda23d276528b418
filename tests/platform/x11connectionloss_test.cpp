// The X11 back end losing its connection (killed by another client, as a
// server drops a client): drawing is told at once, every window is asked to
// close once, as the window manager's close button asks, the loss is
// logged once and the window layer reports it. The test has a connection of
// its own, which it loses; the one the other tests share lives on.
#include <string>

#include "platform/windowbackend.h"
#include "platform/x11native.h"
#include "tests/platform/x11fixture.h"

namespace {

using wintest::Recorder;

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

class X11ConnectionLoss : public wintest::X11Fixture {
 protected:
  void InstallBackend() override {
    m_x11 = plat::X11Backend::Open(nullptr);
    if (!m_x11) GTEST_SKIP() << "no X server can be opened";
    ASSERT_TRUE(plat::SetWindowBackend(m_x11)) << "a window of an earlier test is still open";
    m_headless = nullptr;
  }
  void TearDown() override {
    X11Fixture::TearDown();
    plat::SetWindowBackend(nullptr);
    m_x11.reset();
  }
};

TEST_F(X11ConnectionLoss, EveryWindowIsAskedToCloseOnceAndTheLossIsLoggedOnce) {
  const plat::WindowHandle first = CreateShown(plat::WS_POPUP | plat::WS_VISIBLE, 100, 50, 320, 240);
  const plat::WindowHandle second = CreateShown(plat::WS_POPUP | plat::WS_VISIBLE, 500, 50, 320, 240);
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, 0u);
  struct _XDisplay* ours = m_x11->NativeDisplay();
  EXPECT_FALSE(plat::X11DisplayLost(ours));
  EXPECT_FALSE(plat::DisplayLost());
  EXPECT_TRUE(plat::X11DisplayLost(m_peer));  // not the back end's

  testing::internal::CaptureStderr();
  XKillClient(m_peer, XWindowOf(first));
  XSync(m_peer, False);
  // The server has hung up: drawing stops before the back end read a byte.
  EXPECT_TRUE(plat::X11DisplayLost(ours));
  EXPECT_TRUE(PumpUntil([] { return Recorder::Of(plat::WM_CLOSE).size() >= 2; }));
  // Looking at the queue again asks nothing more.
  Pump();
  Pump();
  const std::string logged = testing::internal::GetCapturedStderr();

  size_t closes[2] = {0, 0};
  for (const wintest::Seen& seen : Recorder::Of(plat::WM_CLOSE)) {
    if (seen.window == first) ++closes[0];
    if (seen.window == second) ++closes[1];
  }
  EXPECT_EQ(closes[0], 1u);
  EXPECT_EQ(closes[1], 1u);
  EXPECT_TRUE(m_x11->ConnectionLost());
  EXPECT_TRUE(plat::X11DisplayLost(ours));
  // The run that ends now tells its starter it did not end by wish.
  EXPECT_TRUE(plat::DisplayLost());
  EXPECT_EQ(Count(logged, "the connection to display"), 1u) << logged;
  // Nothing more is drawn or sent: a window made now is refused.
  EXPECT_EQ(Create(plat::WS_POPUP | plat::WS_VISIBLE, 0, 0, 64, 64), 0u);
}

}  // namespace
