/*
 * Turns a window's messages into calls on the display registered for that window. Creation is
 * handled first, since it needs no display; then the display is looked up, and registration and
 * socket messages are dealt with before a window without a display falls back to the default
 * handling. The switch takes the rest, sending key, button and wheel messages through helpers to
 * the display's callbacks. The displays sit in one locked list, while the half sizes are plain
 * globals.
 */
#include "client/mainwindowproc.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "gk/event.h"
#include "include/cwindisplay.h"
#include "platform/cursor.h"
#include "platform/keyboard.h"
#include "platform/message.h"

// Halving drops an odd pixel: a width of 1025 gives 512.
int g_window_half_width = 0;
int g_window_half_height = 0;

namespace {

// A registered display with the window it was registered for. The window
// is kept apart from the display so that finding a window's display never
// reads a display whose window has gone.
struct Registration {
  plat::WindowHandle window;
  CWinDisplay* display;
};

// Maps windows to displays, each method holding the lock for its own pass only. The pointer Find
// returns is used after the lock is released, and the list does not own it, so a display must be
// withdrawn before it is freed.
class DisplayList {
 public:
  CWinDisplay* Find(plat::WindowHandle window) {
    std::lock_guard<std::mutex> hold(m_lock);
    for (const Registration& r : m_entries)
      if (r.window == window) return r.display;
    return nullptr;
  }
  // Does not look for an earlier entry: the procedure calls it only after Find returned null for
  // the window.
  void Add(plat::WindowHandle window, CWinDisplay* display) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_entries.push_back({window, display});
  }
  void Remove(plat::WindowHandle window) {
    std::lock_guard<std::mutex> hold(m_lock);
    std::erase_if(m_entries, [window](const Registration& r) { return r.window == window; });
  }
  size_t Count() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_entries.size();
  }

 private:
  std::mutex m_lock;
  std::vector<Registration> m_entries;
};

DisplayList& Displays() {
  static DisplayList list;
  return list;
}

intptr_t Default(plat::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return plat::DefaultWindowProc(window, message, wParam, lParam);
}

void KeyEvent(CWinDisplay* d, uintptr_t wParam, int32_t pressed) {
  // Shift is only remembered, for the wheel's shift bit, and returns before the key callback,
  // which therefore gets no event for it.
  if (wParam == plat::VK_SHIFT) {
    g_shift_down = pressed;
    return;
  }
  if (d->m_keyCallback)
    d->m_keyCallback(KeyCodeFromVirtualKey(static_cast<uint32_t>(wParam)), pressed,
                     static_cast<int32_t>(GetModifierFlags()), d->m_keyUser);
}

void MouseEvent(CWinDisplay* d, int32_t code, float x, float y) {
  if (d->m_mouseCallback)
    d->m_mouseCallback(code, x, y, 0, 0, static_cast<int32_t>(GetModifierFlags()), d->m_mouseUser);
}

// A button message: the capture follows the button, the code takes the
// shift bit from the message's own key state.
void ButtonEvent(CWinDisplay* d, plat::WindowHandle window, int32_t code, bool down, uintptr_t wParam,
                 intptr_t lParam) {
  // Capture keeps the moves and the release coming to this window when the pointer is dragged
  // outside it.
  if (down) {
    plat::SetCapture(window);
  } else {
    plat::ReleaseCapture();
  }
  // A left press with shift gives 0x8 | 0x1 | 0x80000000 = 0x80000009, and its release 0x80000008
  // while shift is still held.
  if (down) code |= kMousePressed;
  if (plat::LoWord(wParam) & plat::MK_SHIFT) code |= kMouseShift;
  MouseEvent(d, code, static_cast<float>(plat::XFromLParam(lParam)), static_cast<float>(plat::YFromLParam(lParam)));
}

// One wheel message is one notch, sent as a press and a release; the shift
// bit comes from the shift key the key messages reported.
void WheelEvent(CWinDisplay* d, plat::WindowHandle window, uintptr_t wParam, intptr_t lParam) {
  // Wheel messages carry screen coordinates, unlike the button messages, so the point is converted
  // before the callback sees it.
  plat::Point point{plat::XFromLParam(lParam), plat::YFromLParam(lParam)};
  plat::ScreenToClient(window, &point);
  int32_t code = plat::WheelDeltaFromWParam(wParam) > 0 ? kMouseWheelUp : kMouseWheelDown;
  if (g_shift_down) code |= kMouseShift;
  const float x = static_cast<float>(point.x), y = static_cast<float>(point.y);
  MouseEvent(d, code | kMousePressed, x, y);
  MouseEvent(d, code, x, y);
}

}  // namespace

size_t RegisteredDisplayCount() { return Displays().Count(); }

intptr_t MainWindowProc(plat::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message == plat::WM_CREATE) {
    // Without creation data the half sizes keep the values they had.
    if (const auto* creation = reinterpret_cast<const plat::WindowCreation*>(lParam)) {
      g_window_half_width = creation->width / 2;
      g_window_half_height = creation->height / 2;
    }
    return 0;
  }

  CWinDisplay* d = Displays().Find(window);
  // Only a window with no display yet can register: a second registration goes on to the default
  // handling and the first display stays. A null display is swallowed without making an entry.
  if (!d && message == kMsgRegisterDriver) {
    if (lParam) Displays().Add(window, reinterpret_cast<CWinDisplay*>(lParam));
    return 0;
  }
  // Stands ahead of the display check, so that socket events are dispatched even for a window that
  // has no display.
  if (message == kMsgSocketNotify) {
    DispatchSocketMessage(window, static_cast<plat::SocketHandle>(wParam), plat::LoWord(static_cast<uint64_t>(lParam)));
    return 0;
  }
  if (!d) return Default(window, message, wParam, lParam);

  switch (message) {
    case plat::WM_DESTROY:
      // Reached only for a window with a display; destroying any other window posts no quit here.
      plat::PostQuit(0);
      // The window is gone; its display can get no more messages.
      Displays().Remove(window);
      return 0;
    case plat::WM_MOVE:
      d->OnMove();
      return 0;
    case plat::WM_SIZE:
      g_window_half_width = d->m_width / 2;
      g_window_half_height = d->m_height / 2;
      d->OnSize(static_cast<int32_t>(wParam), static_cast<int32_t>(plat::LoWord(static_cast<uint64_t>(lParam))),
                static_cast<int32_t>(plat::HiWord(static_cast<uint64_t>(lParam))));
      return 0;
    case plat::WM_PAINT: {
      plat::Rect area;
      if (plat::GetUpdateRect(window, &area)) {
        plat::BeginWindowPaint(window);
        d->OnPaint();
        plat::EndWindowPaint(window);
      }
      return 0;
    }
    case plat::WM_CLOSE:
      plat::DestroyWindow(window);
      return Default(window, message, wParam, lParam);
    case plat::WM_ACTIVATEAPP:
      d->OnActivateApp(wParam == 1);
      return Default(window, message, wParam, lParam);
    case plat::WM_SETCURSOR:
      // Answering 1 ends the message here, so the default handling does not set the cursor again.
      if (d->HideCursor()) return 1;
      return Default(window, message, wParam, lParam);
    case plat::WM_INPUTLANGCHANGE:
      BuildKeyboardLayoutTable();
      return Default(window, message, wParam, lParam);
    case plat::WM_KEYDOWN:
      KeyEvent(d, wParam, 1);
      return 0;
    case plat::WM_KEYUP:
      KeyEvent(d, wParam, 0);
      return 0;
    case plat::WM_SYSKEYDOWN:
      if (wParam == plat::VK_RETURN) {
        // A held Alt+Enter repeats; the swap chain ignores the repeats, so
        // toggling on them would leave the stored mode out of step with it.
        if ((static_cast<uint64_t>(lParam) & (1u << 30)) == 0) d->ToggleWindowMode();
      } else {
        KeyEvent(d, wParam, 1);
      }
      return 0;
    case plat::WM_SYSKEYUP:
      // The release of Alt+Enter is dropped like its press, so the key callback sees neither.
      if (wParam != plat::VK_RETURN) KeyEvent(d, wParam, 0);
      return 0;
    case plat::WM_CHAR:
      // Only the low byte is passed on: 0x141 would arrive as 0x41.
      if (d->m_charCallback && d->m_charEvents) d->m_charCallback(static_cast<int32_t>(wParam & 0xFF), d->m_charUser);
      return 0;
    case plat::WM_DEADCHAR:
    case plat::WM_SYSCHAR:
    case plat::WM_SYSDEADCHAR:
      return 0;
    case plat::WM_SYSCOMMAND: {
      // Neither the screen saver nor monitor power saving while the game runs.
      const uint32_t command = static_cast<uint32_t>(wParam) & 0xFFF0u;
      // The low four bits belong to the system and are masked off before comparing: 0xF142 counts
      // as 0xF140.
      if (command == plat::SC_SCREENSAVE || command == plat::SC_MONITORPOWER) return 0;
      return Default(window, message, wParam, lParam);
    }
    case plat::WM_MOUSEMOVE:
      d->HandleMouseMove(static_cast<float>(plat::XFromLParam(lParam)), static_cast<float>(plat::YFromLParam(lParam)),
                         static_cast<int32_t>(GetModifierFlags()));
      return 0;
    case plat::WM_LBUTTONDOWN:
    case plat::WM_LBUTTONUP:
      ButtonEvent(d, window, kMouseLeft, message == plat::WM_LBUTTONDOWN, wParam, lParam);
      return 0;
    case plat::WM_RBUTTONDOWN:
    case plat::WM_RBUTTONUP:
      ButtonEvent(d, window, kMouseRight, message == plat::WM_RBUTTONDOWN, wParam, lParam);
      return 0;
    case plat::WM_MBUTTONDOWN:
    case plat::WM_MBUTTONUP:
      ButtonEvent(d, window, kMouseMiddle, message == plat::WM_MBUTTONDOWN, wParam, lParam);
      return 0;
    case plat::WM_XBUTTONDOWN:
    case plat::WM_XBUTTONUP: {
      const int32_t code = plat::HiWord(wParam) == plat::XBUTTON2 ? kMouseExtra2 : kMouseExtra1;
      ButtonEvent(d, window, code, message == plat::WM_XBUTTONDOWN, wParam, lParam);
      // Win32 expects a nonzero answer for a handled extra-button message, unlike those of the
      // other three buttons.
      return 1;
    }
    case plat::WM_MOUSEWHEEL:
      WheelEvent(d, window, wParam, lParam);
      return 0;
    case plat::WM_QUERYNEWPALETTE:
      return d->OnQueryNewPalette();
    case plat::WM_PALETTECHANGED:
      d->OnPaletteChanged(wParam);
      return Default(window, message, wParam, lParam);
    // The window lives on without its display, and its later messages take the default path.
    case kMsgUnregisterDriver:
      Displays().Remove(window);
      return 0;
    default:
      return Default(window, message, wParam, lParam);
  }
}
