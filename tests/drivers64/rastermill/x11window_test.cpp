// Compiled on its own: the X11 headers define names (KeyCode, None, Bool) that the engine uses too.
// The driver on a real window of an X server (Xvfb in the test command):
// the window takes the mode's size on the server, and a cleared frame is
// presented. Without a server the test skips.
#include <poll.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "tests/drivers64/rastermill/editclipboard.h"
#include "platform/x11backend.h"
#include "tests/drivers64/rastermill/driverfixture.h"
#include "tests/support/hangbound.h"

// Xlib after GoogleTest and the window layer: X.h's None and CursorShape
// are macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#undef CursorShape

namespace rmtest {
namespace {

// The one X11 back end of the test process, opened on the test thread.
std::shared_ptr<plat::X11Backend> SharedX11Backend() {
  static std::shared_ptr<plat::X11Backend> backend = plat::X11Backend::Open(nullptr);
  return backend;
}

class X11DriverTest : public DriverTest {
 protected:
  void InstallBackend() override {
    m_x11 = SharedX11Backend();
    if (!m_x11) GTEST_SKIP() << "no X server can be opened";
    ASSERT_TRUE(plat::SetWindowBackend(m_x11));
  }
  void TearDown() override {
    DriverTest::TearDown();
    if (m_x11) {
      m_x11->Sync();
      plat::UseHeadlessBackend();
    }
  }

  // The window's size as the X server has it.
  std::pair<int, int> ServerSize() {
    Display* peer = XOpenDisplay(nullptr);
    if (!peer) return {0, 0};
    m_x11->Sync();
    XWindowAttributes attributes{};
    XGetWindowAttributes(peer, m_x11->NativeWindow(m_window), &attributes);
    XCloseDisplay(peer);
    return {attributes.width, attributes.height};
  }

  // The window's place on the screen as the X server has it: left, top,
  // right, bottom.
  plat::Rect ServerPlace() {
    Display* peer = XOpenDisplay(nullptr);
    if (!peer) return {};
    m_x11->Sync();
    const Window xwin = m_x11->NativeWindow(m_window);
    XWindowAttributes attributes{};
    XGetWindowAttributes(peer, xwin, &attributes);
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(peer, xwin, DefaultRootWindow(peer), 0, 0, &x, &y, &child);
    XCloseDisplay(peer);
    return {x, y, x + attributes.width, y + attributes.height};
  }

  std::shared_ptr<plat::X11Backend> m_x11;
};

TEST_F(X11DriverTest, X11AFrameIsPresentedOnARealWindowOfTheModesSize) {
  m_ini.Set("version", 3);
  m_ini.Set("windowmode", 1);
  rastermill::CDirectX* driver = MakeDriver();
  ASSERT_EQ(driver->IsValid(), 1) << m_log.Text();
  EXPECT_EQ(ServerSize(), std::make_pair(800, 600));  // the probe's size
  // On a real server the modes are the output's own (Xvfb's screen size).
  ModeList* modes = driver->GetModeList();
  ASSERT_TRUE(modes != nullptr && modes->count > 0);
  const std::pair<int, int> modeSize(static_cast<int>(modes->modes[0].width),
                                     static_cast<int>(modes->modes[0].height));
  ASSERT_EQ(driver->SetMode(0, "Kessaran Online"), 1) << m_log.Text();
  EXPECT_EQ(ServerSize(), modeSize);
  EXPECT_TRUE(m_x11->IsMapped(m_window));
  for (int frame = 0; frame < 3; ++frame) {
    EXPECT_EQ(driver->BeginScene(), 1);
    driver->SetClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(driver->Clear(kClearColour | kClearDepth), 1);
    driver->EndScene();
    EXPECT_EQ(driver->Present(), 1);
    driver->PumpMessages(0);
  }
  ExpectCorners(driver->SwapChain(), 255, 0, 0);
  driver->CloseDisplay();
  EXPECT_EQ(driver->PumpMessages(0), 0);
}

// A game saved in a window starts in a window the screen holds whole: the
// program's window, made at 640x480 in the middle of the screen and given
// the mode's size (the screen's own here), lies on the screen, as one
// coming back from full screen does.
TEST_F(X11DriverTest, X11AWindowedStartLiesWhollyOnTheScreen) {
  m_ini.Set("version", 3);
  m_ini.Set("windowmode", 1);
  rastermill::CDirectX* driver = MakeDriver();
  ASSERT_EQ(driver->IsValid(), 1) << m_log.Text();
  const int32_t screenWidth = plat::SystemMetric(plat::SM_CXSCREEN);
  const int32_t screenHeight = plat::SystemMetric(plat::SM_CYSCREEN);
  ASSERT_TRUE(plat::SetWindowBounds(m_window, (screenWidth - 640) / 2, (screenHeight - 480) / 2, 640, 480,
                                    plat::kBoundsNoActivate));
  ModeList* modes = driver->GetModeList();
  ASSERT_TRUE(modes != nullptr && modes->count > 0);
  ASSERT_EQ(driver->SetMode(modes->count - 1, "Kessaran Online"), 1) << m_log.Text();
  const plat::Rect placed = ServerPlace();
  EXPECT_GE(placed.left, 0);
  EXPECT_GE(placed.top, 0);
  EXPECT_LE(placed.right, screenWidth);
  EXPECT_LE(placed.bottom, screenHeight);
  EXPECT_GT(placed.Width(), screenWidth / 2);
  EXPECT_GT(placed.Height(), screenHeight / 2);
  // It is drawn into.
  EXPECT_EQ(driver->BeginScene(), 1);
  driver->SetClearColor(0.0f, 0.0f, 1.0f, 1.0f);
  EXPECT_EQ(driver->Clear(kClearColour | kClearDepth), 1);
  driver->EndScene();
  EXPECT_EQ(driver->Present(), 1);
}

// The CLIPBOARD's text as another client of the server reads it, asking for
// STRING; "<no answer>" when the owner never answers (a hang).
std::string ClipboardOfAnotherClient(const std::function<void()>& pump) {
  Display* peer = XOpenDisplay(nullptr);
  if (!peer) return "<no display>";
  const Window window = XCreateSimpleWindow(peer, DefaultRootWindow(peer), 0, 0, 1, 1, 0, 0, 0);
  const Atom property = XInternAtom(peer, "EDIT_CLIP", False);
  XConvertSelection(peer, XInternAtom(peer, "CLIPBOARD", False), XA_STRING, property, window, CurrentTime);
  XFlush(peer);
  std::string text = "<no answer>";
  XEvent event;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kestest::kHangBoundMs);
  while (std::chrono::steady_clock::now() < deadline) {
    pump();
    if (XCheckTypedWindowEvent(peer, window, SelectionNotify, &event)) {
      text.clear();
      Atom type = None;
      int format = 0;
      unsigned long items = 0, left = 0;
      unsigned char* data = nullptr;
      if (event.xselection.property != None &&
          XGetWindowProperty(peer, window, property, 0, 1 << 16, False, AnyPropertyType, &type, &format, &items, &left,
                             &data) == Success &&
          data) {
        text.assign(reinterpret_cast<const char*>(data), items);
        XFree(data);
      }
      break;
    }
    pollfd fd{ConnectionNumber(peer), POLLIN, 0};
    poll(&fd, 1, 5);
  }
  XDestroyWindow(peer, window);
  XCloseDisplay(peer);
  return text;
}

TEST_F(X11DriverTest, X11CtrlCInAnEditPutsItsTextOnTheClipboardForOtherClients) {
  m_ini.Set("version", 3);
  m_ini.Set("windowmode", 1);
  rastermill::CDirectX* driver = MakeDriverWithMode(0);
  ASSERT_EQ(driver->IsValid(), 1) << m_log.Text();
  EXPECT_EQ(CopyFromEditWithCtrlC(driver, "sector 7 coordinates"), 1);
  m_x11->Sync();
  EXPECT_EQ(ClipboardOfAnotherClient([this] { m_x11->Sync(); }), "sector 7 coordinates");
}

}  // namespace
}  // namespace rmtest
