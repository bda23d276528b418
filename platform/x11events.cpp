// The X11 back end's side of input: native events turned into the window
// layer's input calls, on the X thread.
#include <vector>

#include "platform/keyboard.h"
#include "platform/message.h"
#include "platform/windowinput.h"
#include "platform/x11backend.h"
#include "platform/x11clipboard.h"
#include "platform/x11connection.h"
#include "platform/x11keymap.h"
#include "platform/x11screen.h"
#include "platform/x11xlib.h"

namespace plat {

namespace {

// A look at the queue handles at most this many events, so a flood of
// motion cannot hold the thread.
constexpr int kEventsPerLook = 4096;

// The X key code of a key is its Linux input code plus 8; up to 0x58 that
// code is the PC scan code the key messages carry.
uint32_t ScanCode(unsigned keycode) { return keycode >= 9 && keycode - 8 <= 0x58 ? keycode - 8 : 0; }

// Sets a flag for the duration of a scope.
class Flag {
 public:
  explicit Flag(bool& flag) : m_flag(flag), m_before(flag) { m_flag = true; }
  ~Flag() { m_flag = m_before; }
  Flag(const Flag&) = delete;
  Flag& operator=(const Flag&) = delete;

 private:
  bool& m_flag;
  bool m_before;
};

}  // namespace

void X11Backend::ProcessEvents() {
  if (!OnXThread()) return;
  if (m_connection->Broken()) {
    CloseAfterConnectionLost();
    return;
  }
  ::Display* display = m_connection->display();
  for (int i = 0; i < kEventsPerLook && !m_connection->Broken() && XPending(display) > 0; ++i) {
    XEvent event;
    XNextEvent(display, &event);
    Handle(event);
  }
  // Reading found the connection gone (the server ended, or the program's
  // connection was killed).
  if (m_connection->Broken()) {
    CloseAfterConnectionLost();
    return;
  }
  if (m_languageChanged) {
    // One notification for the switch, however many events told of it.
    m_languageChanged = false;
    InjectLanguageChange(0);
  }
}

void X11Backend::Handle(XEvent& event) {
  if (m_clipboard->Handle(event)) return;
  ::Display* display = m_connection->display();
  if (m_connection->xkbEventType() != 0 && event.type == m_connection->xkbEventType()) {
    auto& xkb = reinterpret_cast<XkbEvent&>(event);
    if (xkb.any.xkb_type == XkbStateNotify) {
      if (xkb.state.changed & XkbGroupStateMask) m_languageChanged = true;
    } else if (xkb.any.xkb_type == XkbNewKeyboardNotify || xkb.any.xkb_type == XkbMapNotify) {
      if (xkb.any.xkb_type == XkbMapNotify) XkbRefreshKeyboardMapping(&xkb.map);
      m_languageChanged = true;
    }
    return;
  }
  if (m_connection->HasRandr() && event.type == m_connection->randrEventBase() + RRScreenChangeNotify) {
    XRRUpdateConfiguration(&event);
    m_screen->Refresh(*m_connection);
    return;
  }
  if (event.type == MappingNotify) {
    if (event.xmapping.request != MappingPointer) XRefreshKeyboardMapping(&event.xmapping);
    if (event.xmapping.request == MappingKeyboard) m_languageChanged = true;
    return;
  }
  const std::optional<WindowHandle> found = HandleOf(event.xany.window);
  if (!found) return;
  const WindowHandle window = *found;
  switch (event.type) {
    case KeyPress:
    case KeyRelease:
      OnKey(event, window);
      break;
    case ButtonPress:
    case ButtonRelease:
      OnButton(event, window);
      break;
    case MotionNotify: {
      m_lastTime = event.xmotion.time;
      // Only the latest of a run of motions matters.
      if (XEventsQueued(display, QueuedAlready) > 0) {
        XEvent next;
        XPeekEvent(display, &next);
        if (next.type == MotionNotify && next.xmotion.window == event.xmotion.window) break;
      }
      InjectMouseMove(window, event.xmotion.x, event.xmotion.y);
      break;
    }
    case ConfigureNotify:
      OnConfigure(event, window);
      break;
    case Expose:
      if (event.xexpose.count == 0) InjectExpose(window);
      break;
    case FocusIn:
    case FocusOut:
      OnFocus(event, window);
      break;
    case MapNotify:
      OnMapping(true, window, event.xmap.window);
      break;
    case UnmapNotify:
      OnMapping(false, window, event.xunmap.window);
      break;
    case ClientMessage:
      if (event.xclient.message_type == m_connection->atoms().wmProtocols && event.xclient.format == 32) {
        const Atom protocol = static_cast<Atom>(event.xclient.data.l[0]);
        if (protocol == m_connection->atoms().wmDeleteWindow) {
          InjectCloseRequest(window);
        } else if (protocol == m_connection->atoms().netWmPing) {
          // Answering tells the window manager the program is alive.
          event.xclient.window = m_connection->root();
          XSendEvent(display, m_connection->root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        }
      }
      break;
    case PropertyNotify:
      if (event.xproperty.atom == m_connection->atoms().netFrameExtents && event.xproperty.state == PropertyNewValue)
        OnFrameExtents(window, event.xproperty.window);
      break;
    case DestroyNotify: {
      // Destroyed by another client (the program's own destruction forgets
      // the window first): there is nothing left to draw into, and the run
      // ends as a close of the window ends it, rather than going on unseen.
      bool ours = false;
      Update(window, [&](Native& native) {
        if (native.xwin != event.xdestroywindow.window) return;
        native.xwin = 0;
        ours = true;
      });
      if (ours) {
        m_windowDestroyed.store(true, std::memory_order_release);
        InjectCloseRequest(window);
      }
      break;
    }
    default:
      break;
  }
}

void X11Backend::CloseAfterConnectionLost() {
  if (m_closeRequested) return;
  m_closeRequested = true;
  std::vector<WindowHandle> windows;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    for (const auto& [handle, native] : m_windows) windows.push_back(handle);
  }
  for (WindowHandle window : windows) InjectCloseRequest(window);
}

void X11Backend::OnKey(XEvent& event, WindowHandle window) {
  ::Display* display = m_connection->display();
  XKeyEvent& key = event.xkey;
  m_lastTime = key.time;
  const bool down = event.type == KeyPress;
  if (!down && !m_detectableRepeat && XEventsQueued(display, QueuedAfterReading) > 0) {
    // Where the server cannot leave out the releases of a held key, each
    // repeat is a release and a press of the same moment: only the press
    // counts, as a repeat. Where it can, such a pair is two taps.
    XEvent next;
    XPeekEvent(display, &next);
    if (next.type == KeyPress && next.xkey.keycode == key.keycode && next.xkey.time == key.time &&
        next.xkey.window == key.window) {
      return;
    }
  }
  // The key's meaning is its unshifted symbol in the layout in use, else
  // in the first layout (a layout of another script names no key here).
  const int group = static_cast<int>((key.state >> 13) & 3);
  KeySym symbol = XkbKeycodeToKeysym(display, static_cast<KeyCode>(key.keycode), group, 0);
  uint32_t vk = VirtualKeyForKeysym(static_cast<uint32_t>(symbol));
  if (vk == 0 && group != 0) {
    symbol = XkbKeycodeToKeysym(display, static_cast<KeyCode>(key.keycode), 0, 0);
    vk = VirtualKeyForKeysym(static_cast<uint32_t>(symbol));
  }
  char text[16] = {0};
  KeySym typed = NoSymbol;
  const int length = XLookupString(&key, text, sizeof text, &typed, nullptr);
  // The keypad's keys mean digits or navigation as Num Lock says.
  if (IsKeypadKeysym(static_cast<uint32_t>(symbol)) && typed != NoSymbol) {
    if (uint32_t keypad = VirtualKeyForKeysym(static_cast<uint32_t>(typed))) vk = keypad;
  }
  if (vk == 0) return;
  uint32_t character = 0;
  if (down && length == 1) character = static_cast<unsigned char>(text[0]);
  // On the US layout Delete types nothing, and Control with Alt is AltGr,
  // which types nothing either.
  if (vk == VK_DELETE) character = 0;
  if ((key.state & ControlMask) && (key.state & Mod1Mask)) character = 0;
  InjectKey(window, vk, down, static_cast<int32_t>(character), ScanCode(key.keycode));
}

void X11Backend::OnButton(const XEvent& event, WindowHandle window) {
  const XButtonEvent& button = event.xbutton;
  m_lastTime = button.time;
  const bool down = event.type == ButtonPress;
  MouseButton which = MouseButton::kLeft;
  switch (button.button) {
    case 1:
      which = MouseButton::kLeft;
      break;
    case 2:
      which = MouseButton::kMiddle;
      break;
    case 3:
      which = MouseButton::kRight;
      break;
    case 4:
    case 5:
      // Each notch of the wheel is a press (and a release) of its button.
      if (down) InjectMouseWheel(window, button.button == 4 ? WHEEL_DELTA : -WHEEL_DELTA, button.x, button.y);
      return;
    case 8:
      which = MouseButton::kExtra1;
      break;
    case 9:
      which = MouseButton::kExtra2;
      break;
    default:
      return;  // sideways scrolling and the rest: not the program's
  }
  InjectMouseButton(window, which, down, button.x, button.y);
}

void X11Backend::OnConfigure(const XEvent& event, WindowHandle window) {
  const XConfigureEvent& configure = event.xconfigure;
  int x = configure.x;
  int y = configure.y;
  if (!configure.send_event) {
    // A real event's position is relative to the parent, which is the
    // window manager's frame when there is one.
    Window child = 0;
    XTranslateCoordinates(m_connection->display(), configure.window, m_connection->root(), 0, 0, &x, &y, &child);
  }
  const Rect now{x, y, x + configure.width, y + configure.height};
  bool sized = false;
  bool moved = false;
  Update(window, [&](Native& native) {
    sized = native.bounds.Width() != now.Width() || native.bounds.Height() != now.Height();
    moved = native.bounds.left != now.left || native.bounds.top != now.top;
    native.bounds = now;
  });
  Flag fromServer(m_fromServer);
  if (sized) InjectResize(window, now.Width(), now.Height());
  if (moved) InjectMove(window, now.left, now.top);
}

void X11Backend::OnFocus(const XEvent& event, WindowHandle window) {
  const XFocusChangeEvent& focus = event.xfocus;
  // Focus lent to a grab (a window manager's key binding) comes back; the
  // focus moving inside the window or following the pointer is no change.
  if (focus.mode == NotifyGrab || focus.mode == NotifyUngrab) return;
  if (focus.detail == NotifyInferior || focus.detail == NotifyPointer || focus.detail == NotifyPointerRoot ||
      focus.detail == NotifyDetailNone) {
    return;
  }
  Flag fromServer(m_fromServer);
  if (event.type == FocusIn) {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_xFocus = focus.window;
    }
    Update(window, [](Native& native) { native.focusWanted = false; });
    if (!(IsApplicationActive() && KeyboardFocus() == window)) InjectFocusChange(window, true);
    return;
  }
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_xFocus == focus.window) m_xFocus = 0;
  }
  Window now = 0;
  int revert = 0;
  XGetInputFocus(m_connection->display(), &now, &revert);
  if (HandleOf(now)) return;  // to another of the program's windows: its FocusIn follows
  if (!IsApplicationActive()) return;
  // The keys still held are released where the program cannot see them.
  ReleaseHeldKeys(window);
  InjectFocusChange(window, false);
}

void X11Backend::ReleaseHeldKeys(WindowHandle window) {
  auto release = [window](uint32_t vk) {
    if (AsyncKeyState(vk) & kKeyHeld) InjectKey(window, vk, false, 0);
  };
  for (uint32_t vk = VK_BACK; vk < 0xFF; ++vk) {
    if (vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU) continue;
    release(vk);
  }
  // Held without a side (only when no side of them was).
  release(VK_SHIFT);
  release(VK_CONTROL);
  release(VK_MENU);
}

void X11Backend::OnMapping(bool mapped, WindowHandle window, unsigned long xwin) {
  bool focus = false;
  bool want = false;
  Update(window, [&](Native& native) {
    native.mapped = mapped;
    focus = mapped && native.focusWanted;
    if (mapped) native.focusWanted = false;
    want = native.wantMapped;
  });
  if (mapped) {
    if (focus) FocusNow(window, xwin);
    // The window manager restored a window the program had minimised.
    if (!want && IsWindowMinimized(window)) PostWindowMessage(window, WM_SYSCOMMAND, SC_RESTORE);
    return;
  }
  // The user minimised it through the window manager.
  if (want && IsIconic(xwin)) PostWindowMessage(window, WM_SYSCOMMAND, SC_MINIMIZE);
}

bool X11Backend::IsIconic(unsigned long xwin) {
  const Atom wmState = m_connection->atoms().wmState;
  const std::vector<unsigned long> state = x11::ReadProperty32(m_connection->display(), xwin, wmState, wmState, 2);
  return !state.empty() && state[0] == IconicState;
}

}  // namespace plat
