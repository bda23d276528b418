// The window manager's frame on a real X server: an X server of the test's
// own (Xvfb), with a small window manager of the test's own that frames
// nothing but says how large its frame is, as a window manager does
// (_NET_FRAME_EXTENTS), asked before mapping or once a window is mapped;
// and with a real window manager (openbox) where one is installed. Without
// Xvfb, or without openbox for its test, the tests skip.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/window.h"
#include "tests/support/openbox.h"
#include "tests/support/privatexserver.h"
#include "tests/support/hangbound.h"
#include "windowfixture.h"
#include "x11fixture.h"

extern char** environ;

namespace {

// left, right, top, bottom, as _NET_FRAME_EXTENTS lists them.
constexpr long kExtents[4] = {3, 5, 24, 7};

using kestest::PrivateXServer;

// Says it is a window manager (_NET_SUPPORTING_WM_CHECK) and sets the frame
// extents on the windows it is asked about (_NET_REQUEST_FRAME_EXTENTS,
// when it lists that it answers it) and on each window mapped.
class FrameTeller {
 public:
  FrameTeller(const std::string& display, bool answersRequests) : m_display(XOpenDisplay(display.c_str())) {
    if (!m_display) return;
    const Window root = DefaultRootWindow(m_display);
    m_check = XCreateSimpleWindow(m_display, root, 0, 0, 1, 1, 0, 0, 0);
    const Atom checkAtom = XInternAtom(m_display, "_NET_SUPPORTING_WM_CHECK", False);
    XChangeProperty(m_display, root, checkAtom, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&m_check), 1);
    XChangeProperty(m_display, m_check, checkAtom, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&m_check), 1);
    m_request = XInternAtom(m_display, "_NET_REQUEST_FRAME_EXTENTS", False);
    m_extents = XInternAtom(m_display, "_NET_FRAME_EXTENTS", False);
    const Atom supported[] = {m_extents, m_request};
    XChangeProperty(m_display, root, XInternAtom(m_display, "_NET_SUPPORTED", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(supported), answersRequests ? 2 : 1);
    XSelectInput(m_display, root, SubstructureNotifyMask);
    XSync(m_display, False);
    m_thread = std::thread([this] { Run(); });
  }
  ~FrameTeller() {
    m_stop.store(true);
    if (m_thread.joinable()) m_thread.join();
    if (m_display) XCloseDisplay(m_display);
  }
  FrameTeller(const FrameTeller&) = delete;
  FrameTeller& operator=(const FrameTeller&) = delete;
  bool Running() const { return m_display != nullptr; }

 private:
  void Tell(Window window) {
    XChangeProperty(m_display, window, m_extents, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(kExtents), 4);
    XFlush(m_display);
  }
  void Run() {
    // Bounded: the test ends well within it, its own waits included.
    const auto deadline = std::chrono::steady_clock::now() + 2 * std::chrono::milliseconds(kestest::kHangBoundMs);
    while (!m_stop.load() && std::chrono::steady_clock::now() < deadline) {
      while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        if (event.type == ClientMessage && event.xclient.message_type == m_request) Tell(event.xclient.window);
        if (event.type == MapNotify && !event.xmap.override_redirect) Tell(event.xmap.window);
      }
      pollfd fd{ConnectionNumber(m_display), POLLIN, 0};
      poll(&fd, 1, 20);
    }
  }

  Display* m_display;
  Window m_check = 0;
  Atom m_request = 0;
  Atom m_extents = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

class X11Frame : public wintest::WindowFixture {
 protected:
  void InstallBackend() override {
    m_server = std::make_unique<PrivateXServer>();
    if (m_server->Name().empty()) GTEST_SKIP() << "no X server of the test's own could be started";
  }
  // The window manager first, then the program's connection.
  void Open(bool answersRequests) {
    m_teller = std::make_unique<FrameTeller>(m_server->Name(), answersRequests);
    ASSERT_TRUE(m_teller->Running());
    m_x11 = plat::X11Backend::Open(m_server->Name().c_str());
    ASSERT_TRUE(m_x11);
    ASSERT_TRUE(plat::SetWindowBackend(m_x11));
  }
  void TearDown() override {
    WindowFixture::TearDown();
    if (m_x11) {
      m_x11->Sync();
      plat::UseHeadlessBackend();
      m_x11.reset();
    }
    m_teller.reset();
    m_server.reset();
  }
  // The X window's place on the screen, as another client sees it.
  plat::Rect ServerPlace(plat::WindowHandle window) {
    m_x11->Sync();
    Display* peer = XOpenDisplay(m_server->Name().c_str());
    if (!peer) return {};
    const Window xwin = m_x11->NativeWindow(window);
    XWindowAttributes attributes{};
    XGetWindowAttributes(peer, xwin, &attributes);
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(peer, xwin, DefaultRootWindow(peer), 0, 0, &x, &y, &child);
    XCloseDisplay(peer);
    return {x, y, x + attributes.width, y + attributes.height};
  }
  // Handles the server's events until done holds; false on a hang.
  bool WaitFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kestest::kHangBoundMs);
    while (!done()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      m_x11->WaitForEvents(20);
      m_x11->ProcessEvents();
      Pump();
    }
    return true;
  }

  std::unique_ptr<PrivateXServer> m_server;
  std::unique_ptr<FrameTeller> m_teller;
  std::shared_ptr<plat::X11Backend> m_x11;
};

constexpr uint32_t kFramed = plat::WS_OVERLAPPEDWINDOW | plat::WS_VISIBLE;
const plat::Rect kFramedAround{-kExtents[0], -kExtents[2], 100 + kExtents[1], 100 + kExtents[3]};

// A window manager that answers the request: the frame is known before any
// window is mapped. One that does not: it is known once the first framed
// window is framed. Either way a captioned window is placed by its frame:
// its client area lies inside the frame's corner; a popup has none.
TEST_F(X11Frame, TheFrameComesFromTheWindowManager) {
  for (const bool answersRequests : {true, false}) {
    SCOPED_TRACE(answersRequests ? "asked before mapping" : "taken from a mapped window");
    ASSERT_NO_FATAL_FAILURE(Open(answersRequests));
    const plat::Rect client{0, 0, 100, 100};
    if (answersRequests) {
      EXPECT_EQ(plat::WindowRectForClient(client, kFramed), kFramedAround);
    } else {
      EXPECT_EQ(plat::WindowRectForClient(client, kFramed), client);
      const plat::WindowHandle first = Create(kFramed, 300, 200, 200, 100);
      ASSERT_NE(first, 0u);
      EXPECT_TRUE(WaitFor([&] { return plat::WindowRectForClient(client, kFramed) == kFramedAround; }));
    }
    EXPECT_EQ(plat::WindowRectForClient(client, plat::WS_POPUP | plat::WS_VISIBLE), client);

    const plat::WindowHandle w = Create(kFramed, 300, 200, 200, 100);
    ASSERT_NE(w, 0u);
    const plat::Rect outer = plat::WindowRectForClient({0, 0, 400, 300}, kFramed);
    ASSERT_TRUE(plat::SetWindowBounds(w, 0, 0, outer.Width(), outer.Height(), plat::kBoundsNoActivate));
    EXPECT_EQ(ServerPlace(w), (plat::Rect{kExtents[0], kExtents[2], kExtents[0] + 400, kExtents[2] + 300}));
    plat::Rect inLayer;
    ASSERT_TRUE(plat::GetClientRect(w, &inLayer));
    EXPECT_EQ(inLayer.Width(), 400);
    EXPECT_EQ(inLayer.Height(), 300);

    for (plat::WindowHandle made : m_windows) plat::DestroyWindow(made);
    m_windows.clear();
    m_x11->Sync();
    plat::UseHeadlessBackend();
    m_x11.reset();
    m_teller.reset();
  }
}

// A window property of 32-bit items as another client reads it (empty when
// there is none).
std::vector<long> LongsOf(Display* peer, Window window, const char* name) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<long> items;
  if (XGetWindowProperty(peer, window, XInternAtom(peer, name, False), 0, 64, False, AnyPropertyType, &type, &format,
                         &count, &after, &data) == Success &&
      data && format == 32) {
    const auto* longs = reinterpret_cast<const long*>(data);
    items.assign(longs, longs + count);
  }
  if (data) XFree(data);
  return items;
}

// Polls what another client sees until done holds; false on a hang.
bool PeerSees(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kestest::kHangBoundMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    pollfd none{-1, 0, 0};
    poll(&none, 0, 10);
  }
  return true;
}

// Under a real window manager: the frame is the manager's own, known before
// any window shows; a captioned window placed by its frame has its client
// area there; and a window made full screen as it starts, before the
// program has heard that it is mapped, is the manager's full-screen window
// (no frame), not a framed window covering the output.
TEST_F(X11Frame, UnderAWindowManagerTheWindowsFrameIsTheManagers) {
  const std::string path = kestest::OnPath("openbox");
  if (path.empty()) GTEST_SKIP() << "no openbox to start";
  kestest::Openbox openbox(path, m_server->Name());
  ASSERT_TRUE(openbox.Started());
  Display* peer = XOpenDisplay(m_server->Name().c_str());
  ASSERT_NE(peer, nullptr);
  const Window root = DefaultRootWindow(peer);
  // Started: it says what it answers.
  const long request = static_cast<long>(XInternAtom(peer, "_NET_REQUEST_FRAME_EXTENTS", False));
  ASSERT_TRUE(PeerSees([&] {
    const std::vector<long> supported = LongsOf(peer, root, "_NET_SUPPORTED");
    return !LongsOf(peer, root, "_NET_SUPPORTING_WM_CHECK").empty() &&
           std::find(supported.begin(), supported.end(), request) != supported.end();
  })) << "openbox did not start";
  // And it answers: a window of the peer's own is told its frame (asked
  // again now and then: a request made before the manager listens is lost).
  const Window asking = XCreateSimpleWindow(peer, root, 0, 0, 1, 1, 0, 0, 0);
  int polls = 0;
  ASSERT_TRUE(PeerSees([&] {
    if (polls++ % 50 == 0) {
      XEvent ask{};
      ask.xclient.type = ClientMessage;
      ask.xclient.window = asking;
      ask.xclient.message_type = static_cast<Atom>(request);
      ask.xclient.format = 32;
      XSendEvent(peer, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ask);
      XFlush(peer);
    }
    return LongsOf(peer, asking, "_NET_FRAME_EXTENTS").size() == 4;
  })) << "openbox does not answer";
  XDestroyWindow(peer, asking);
  m_x11 = plat::X11Backend::Open(m_server->Name().c_str());
  ASSERT_TRUE(m_x11);
  ASSERT_TRUE(plat::SetWindowBackend(m_x11));
  const plat::Rect client{0, 0, 100, 100};
  const plat::Rect framed = plat::WindowRectForClient(client, kFramed);
  EXPECT_LT(framed.top, 0) << "no title bar above the client area";

  const plat::WindowHandle w = Create(kFramed, 300, 200, 200, 100);
  ASSERT_NE(w, 0u);
  const Window xwin = m_x11->NativeWindow(w);
  const std::vector<long> told = {-framed.left, framed.right - 100, -framed.top, framed.bottom - 100};
  EXPECT_TRUE(PeerSees([&] { return LongsOf(peer, xwin, "_NET_FRAME_EXTENTS") == told; }))
      << "the manager frames it otherwise";
  const plat::Rect outer = plat::WindowRectForClient({0, 0, 400, 300}, kFramed);
  ASSERT_TRUE(plat::SetWindowBounds(w, 0, 0, outer.Width(), outer.Height(), plat::kBoundsNoActivate));
  const auto clientAt = [&] {
    int x = -1, y = -1;
    Window child = 0;
    XTranslateCoordinates(peer, xwin, root, 0, 0, &x, &y, &child);
    return std::make_pair(x, y);
  };
  EXPECT_TRUE(PeerSees([&] { return clientAt() == std::make_pair(-framed.left, -framed.top); }))
      << clientAt().first << "," << clientAt().second;

  const plat::WindowHandle starting = Create(kFramed, 300, 200, 200, 100);
  ASSERT_NE(starting, 0u);
  const Window startingX = m_x11->NativeWindow(starting);
  // The manager has taken it on; the program has not read that yet.
  ASSERT_TRUE(PeerSees([&] { return !LongsOf(peer, startingX, "WM_STATE").empty(); }));
  ASSERT_TRUE(plat::SetWindowFullScreen(starting, true));
  EXPECT_TRUE(PeerSees([&] { return LongsOf(peer, startingX, "_NET_FRAME_EXTENTS") == std::vector<long>(4, 0); }))
      << "the manager left its frame on the full-screen window";
  XCloseDisplay(peer);
}

}  // namespace
