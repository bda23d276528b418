/*
 * Runs window tests against a real X server over two connections: the back end's own, and a peer
 * that plays the user and the window manager. Peer calls send fake input or a close request,
 * Settle carries the results to the back end, and Pump or PumpUntil hands them to the window
 * procedure. The back end is shared between tests, so TearDown has to leave no windows, events or
 * changed key repeat behind.
 */
#include "x11fixture.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "platform/message.h"
#include "platform/x11keymap.h"

namespace wintest {

std::shared_ptr<plat::X11Backend> SharedX11Backend() {
  // Opened once, at the first call. A failed open is kept as null as well, so later tests skip
  // without trying again.
  static std::shared_ptr<plat::X11Backend> backend = plat::X11Backend::Open(nullptr);
  return backend;
}

void X11Fixture::InstallBackend() {
  m_x11 = SharedX11Backend();
  if (!m_x11) {
    const char* display = std::getenv("DISPLAY");
    GTEST_SKIP() << "no X server can be opened (DISPLAY=\"" << (display ? display : "") << "\")";
  }
  ASSERT_TRUE(plat::SetWindowBackend(m_x11)) << "a window of an earlier test is still open";
  m_headless = nullptr;
}

void X11Fixture::SetUp() {
  WindowFixture::SetUp();
  if (HasFatalFailure() || IsSkipped()) return;
  m_peer = XOpenDisplay(nullptr);
  ASSERT_NE(m_peer, nullptr);
  int event = 0;
  int error = 0;
  int major = 0;
  int minor = 0;
  if (!XTestQueryExtension(m_peer, &event, &error, &major, &minor)) GTEST_SKIP() << "the X server has no XTest";
  // A held key starts repeating soon, so waiting for a repeat is short.
  XkbGetAutoRepeatRate(m_peer, XkbUseCoreKbd, &m_repeatDelay, &m_repeatInterval);
  // The repeat rate belongs to the server and outlasts this connection, which is why the old
  // values are read first and put back in TearDown.
  XkbSetAutoRepeatRate(m_peer, XkbUseCoreKbd, 60, 30);
  // The pointer starts outside every test window, so moving onto one is
  // motion.
  XTestFakeMotionEvent(m_peer, -1, 2, 2, 0);
  Settle();
}

void X11Fixture::TearDown() {
  WindowFixture::TearDown();
  if (m_peer) {
    XkbSetAutoRepeatRate(m_peer, XkbUseCoreKbd, m_repeatDelay, m_repeatInterval);
    XCloseDisplay(m_peer);
    m_peer = nullptr;
  }
  // Brings in the last events about the destroyed windows, so that the Drain after it can discard
  // them before the next test.
  if (m_x11) m_x11->Sync();
  Drain();
}

plat::WindowHandle X11Fixture::CreateShown(uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height) {
  plat::WindowHandle w = Create(style, x, y, width, height);
  if (w == 0) return 0;
  const Window xwin = XWindowOf(w);
  // Waits for both views: the back end must know the window is mapped, and the server must report
  // the focus on it to the peer.
  const bool shown = PumpUntil([&] {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(m_peer, &focus, &revert);
    return m_x11->IsMapped(w) && focus == xwin;
  });
  // The window stays listed in m_windows even when 0 is returned, so TearDown still destroys it.
  if (!shown) return 0;
  // The order counts: late events are fetched, then handled, then forgotten, so the test starts
  // with an empty record.
  Settle();
  Pump();
  Recorder::Clear();
  return w;
}

void X11Fixture::Settle() {
  // The peer goes first: its requests must have been processed by the server before the back end's
  // round trip can collect the events they caused.
  XSync(m_peer, False);
  m_x11->Sync();
}

bool X11Fixture::PumpUntil(const std::function<bool()>& done, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Pumping and checking come before the time is looked at, so even a bound of 0 gives one full
    // try.
    Pump();
    if (done()) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    // What done() reads may change with nothing for this connection to
    // wake on (the focus as the peer reads it): it is looked at again at
    // least this often, not only when the bound runs out.
    constexpr long long kLookMs = 20;
    // With 500 ms left it waits at most 20, with 7 ms left at most 7.
    plat::WaitForWindowMessage(static_cast<uint32_t>(std::min<long long>(left, kLookMs)));
  }
}

Window X11Fixture::XWindowOf(plat::WindowHandle window) const { return m_x11->NativeWindow(window); }

void X11Fixture::PeerKey(uint32_t virtualKey, bool down) {
  // XTest takes key codes, not symbols, so the symbol is looked up in the server's current key
  // map; 0 means no key has it.
  const KeyCode code = XKeysymToKeycode(m_peer, plat::KeysymForVirtualKey(virtualKey));
  ASSERT_NE(code, 0) << "no key types virtual key 0x" << std::hex << virtualKey;
  XTestFakeKeyEvent(m_peer, code, down ? True : False, 0);
}

void X11Fixture::PeerMoveTo(int rootX, int rootY) { XTestFakeMotionEvent(m_peer, -1, rootX, rootY, 0); }

void X11Fixture::PeerButton(unsigned button, bool down) { XTestFakeButtonEvent(m_peer, button, down, 0); }

void X11Fixture::PeerClose(plat::WindowHandle window) {
  const Window xwin = XWindowOf(window);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = xwin;
  event.xclient.message_type = XInternAtom(m_peer, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(m_peer, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window.
  // Xlib may buffer the request until the peer's next flush or sync.
  XSendEvent(m_peer, xwin, False, NoEventMask, &event);
}

}  // namespace wintest
