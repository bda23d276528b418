#pragma once
// Tests on the X11 back end: the window layer on a real X server (Xvfb in
// the test command), driven from a second connection that plays the user
// and the window manager (XTest input, client messages, resizes). Without
// a server the tests skip.
#include <functional>
#include <memory>

#include "platform/x11backend.h"
#include "tests/support/hangbound.h"
#include "windowfixture.h"

// Xlib after GoogleTest and the window layer: X.h's None and CursorShape
// are macros.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#undef CursorShape

namespace wintest {

// The one X11 back end of the test process, opened on the first thread
// that asks (the test thread); null without a server.
std::shared_ptr<plat::X11Backend> SharedX11Backend();

class X11Fixture : public WindowFixture {
 protected:
  void SetUp() override;
  void TearDown() override;
  void InstallBackend() override;

  // A visible window, mapped and holding the X focus, its messages so far
  // pumped and forgotten; 0 on failure.
  plat::WindowHandle CreateShown(uint32_t style = plat::WS_POPUP | plat::WS_VISIBLE, int32_t x = 100, int32_t y = 50,
                                 int32_t width = 640, int32_t height = 480);
  // The server has handled everything both connections sent, and the
  // events it caused for the program are handled by the back end.
  void Settle();
  // Pumps (translating) until done() holds, waiting for messages and
  // events meanwhile, for at most timeoutMs (a bound that tells a hang);
  // false when time ran out.
  bool PumpUntil(const std::function<bool()>& done, int timeoutMs = static_cast<int>(kestest::kHangBoundMs));
  Window XWindowOf(plat::WindowHandle window) const;

  // The user, through the second connection.
  void PeerKey(uint32_t virtualKey, bool down);
  void PeerMoveTo(int rootX, int rootY);
  void PeerButton(unsigned button, bool down);
  // The window manager's close button.
  void PeerClose(plat::WindowHandle window);

  std::shared_ptr<plat::X11Backend> m_x11;
  Display* m_peer = nullptr;
  unsigned m_repeatDelay = 660;
  unsigned m_repeatInterval = 40;
};

}  // namespace wintest
