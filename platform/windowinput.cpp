/*
 * Turns one user event into window messages posted to the thread that owns the target window. Keys
 * first change the asynchronous key state, then find a window through KeyTarget. Mouse events
 * given in client coordinates become a screen point in ScreenPoint; TargetAt stores that point as
 * the cursor and picks the window. Focus, resize and move go through the window layer's own
 * functions with a NotifyByPosting object in scope. The registry lock is held only in short scopes
 * and is free again before anything is posted or applied.
 */
#include "platform/windowinput.h"

#include <algorithm>

#include "platform/keyboard.h"
#include "platform/keystate.h"
#include "platform/message.h"
#include "platform/windowregistry.h"

namespace plat {

using detail::Registry;
using detail::WindowRecord;
using detail::WindowRegistry;

namespace {

// The HKL of the US layout, as the language-change message carries it.
constexpr intptr_t kUsLayout = 0x04090409;

uint32_t SidelessKey(uint32_t vk) {
  switch (vk) {
    case VK_LSHIFT:
    case VK_RSHIFT:
      return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL:
      return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU:
      return VK_MENU;
    default:
      return vk;
  }
}

bool HeldNow(uint32_t vk) { return (AsyncKeyState(vk) & kKeyHeld) != 0; }

// The window that takes keys: the one named, else the focus, else the
// active window.
WindowHandle KeyTarget(WindowHandle window) {
  WindowRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  // A named window that is not registered yields 0 and does not fall back to the focus, so its
  // keys never reach another window.
  if (window != 0) return r.Find(window) ? window : 0;
  if (r.focus != 0) return r.focus;
  return r.active;
}

bool Post(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam, uint32_t character = 0) {
  std::thread::id owner = WindowOwnerThread(window);
  if (owner == std::thread::id()) return false;
  return PostToThread(owner, Message{window, message, wParam, lParam, character});
}

// Where a mouse event at a screen point goes: the capturing window, else the
// window given (or, for 0, the window under the point).
struct MouseTarget {
  WindowHandle window = 0;
  Point client;
  bool captured = false;
};

MouseTarget TargetAt(WindowHandle window, Point screen) {
  WindowRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  // Stored before any window is looked up, so the cursor moves even when the event finds no
  // target.
  r.cursor = screen;
  MouseTarget t;
  if (r.capture != 0) {
    t.window = r.capture;
    t.captured = true;
  } else {
    t.window = window != 0 ? window : r.WindowAt(screen);
  }
  const WindowRecord* rec = r.Find(t.window);
  // Window 0 or an unregistered handle gives an empty target, whose window of 0 tells callers to
  // post nothing.
  if (!rec) return MouseTarget{};
  t.client = rec->PictureAt(screen);
  return t;
}

// The screen point of a client point of the window (or of the active window
// for 0); false when there is no such window.
bool ScreenPoint(WindowHandle& window, int32_t x, int32_t y, Point* out) {
  WindowRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  // Written back through the reference, so the caller hands TargetAt the active window and no
  // search under the point takes place.
  if (window == 0) window = r.active;
  const WindowRecord* rec = r.Find(window);
  if (!rec) return false;
  *out = Point{x + rec->clientRect.left, y + rec->clientRect.top};
  return true;
}

bool PostMotion(const MouseTarget& t) {
  if (t.window == 0) return false;
  // Left out during capture. Its own result is ignored: only the motion message decides what the
  // caller gets.
  if (!t.captured) Post(t.window, WM_SETCURSOR, t.window, MakeLParam(HTCLIENT, WM_MOUSEMOVE));
  return Post(t.window, WM_MOUSEMOVE, detail::MouseKeyFlags(), MakeLParam(t.client.x, t.client.y));
}

}  // namespace

bool InjectKey(WindowHandle window, uint32_t virtualKey, bool down, int32_t character, uint32_t scanCode) {
  virtualKey &= 0xFF;
  // Must come before the HeldNow calls, which then see this event applied; the returned previous
  // state marks an auto-repeat.
  const bool wasHeld = detail::SetAsyncKey(virtualKey, down);
  const uint32_t key = SidelessKey(virtualKey);
  // When Alt itself is released the state already has it up, so the key is tested too; that
  // release is then still a WM_SYSKEYUP unless Control is held.
  const bool alt = HeldNow(VK_MENU) || (!down && key == VK_MENU);
  const bool control = HeldNow(VK_CONTROL);
  const bool system = (alt && !control) || key == VK_F10;
  uint32_t message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
  // Repeat count 1, scan code in bits 16 to 23, Alt in bit 29. Scan code 0x1E without Alt gives
  // 0x001E0001 on a first press, 0x401E0001 on a repeat and 0xC01E0001 on release.
  uint32_t bits = 1u | ((scanCode & 0xFFu) << 16) | (alt ? 1u << 29 : 0u);
  if (down) {
    bits |= wasHeld ? 1u << 30 : 0u;
  } else {
    bits |= (1u << 30) | (1u << 31);
  }
  uint32_t typed = 0;
  if (down) {
    // Only kLayoutCharacter consults the layout; a positive value is taken as given, and 0 or
    // another negative types nothing.
    if (character == kLayoutCharacter) {
      // Control with Alt would be AltGr, which types nothing on the US layout.
      if (!(control && HeldNow(VK_MENU))) {
        typed = CharacterForKey(key, HeldNow(VK_SHIFT), control, (AsyncKeyState(VK_CAPITAL) & kKeyToggled) != 0);
      }
    } else if (character > 0) {
      typed = static_cast<uint32_t>(character);
    }
  }
  WindowHandle target = KeyTarget(window);
  if (target == 0) return false;
  return Post(target, message, key, static_cast<intptr_t>(bits), typed);
}

bool InjectCharacter(WindowHandle window, uint32_t character) {
  if (character > 0xFF) return false;
  WindowHandle target = KeyTarget(window);
  if (target == 0) return false;
  return Post(target, WM_CHAR, character, 1);
}

bool InjectMouseMove(WindowHandle window, int32_t x, int32_t y) {
  Point screen;
  if (!ScreenPoint(window, x, y, &screen)) return false;
  return PostMotion(TargetAt(window, screen));
}

bool InjectPointerAt(int32_t screenX, int32_t screenY) { return PostMotion(TargetAt(0, Point{screenX, screenY})); }

bool InjectMouseButton(WindowHandle window, MouseButton button, bool down, int32_t x, int32_t y) {
  Point screen;
  // Returns before SetAsyncKey, so an unknown window leaves the button state as it was.
  if (!ScreenPoint(window, x, y, &screen)) return false;
  uint32_t vk = VK_LBUTTON;
  uint32_t message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
  uint32_t extra = 0;
  switch (button) {
    case MouseButton::kLeft:
      break;
    case MouseButton::kRight:
      vk = VK_RBUTTON;
      message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
      break;
    case MouseButton::kMiddle:
      vk = VK_MBUTTON;
      message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
      break;
    case MouseButton::kExtra1:
    case MouseButton::kExtra2:
      vk = button == MouseButton::kExtra1 ? VK_XBUTTON1 : VK_XBUTTON2;
      extra = button == MouseButton::kExtra1 ? XBUTTON1 : XBUTTON2;
      message = down ? WM_XBUTTONDOWN : WM_XBUTTONUP;
      break;
  }
  // Done before MouseKeyFlags is called, so the flags are taken after this button's change.
  detail::SetAsyncKey(vk, down);
  MouseTarget t = TargetAt(window, screen);
  if (t.window == 0) return false;
  const uintptr_t wParam = MakeWParam(static_cast<int32_t>(detail::MouseKeyFlags()), static_cast<int32_t>(extra));
  return Post(t.window, message, wParam, MakeLParam(t.client.x, t.client.y));
}

bool InjectMouseWheel(WindowHandle window, int32_t delta, int32_t x, int32_t y) {
  Point screen;
  if (!ScreenPoint(window, x, y, &screen)) return false;
  MouseTarget t = TargetAt(window, screen);
  if (t.window == 0) return false;
  // The high word holds the signed delta: -120 is stored as 0xFF88.
  const uintptr_t wParam = MakeWParam(static_cast<int32_t>(detail::MouseKeyFlags()), delta);
  return Post(t.window, WM_MOUSEWHEEL, wParam, MakeLParam(screen.x, screen.y));
}

bool InjectCloseRequest(WindowHandle window) { return Post(window, WM_CLOSE, 0, 0); }

bool InjectFocusChange(WindowHandle window, bool focused) {
  if (!IsWindow(window)) return false;
  // Needs a name: it has to live until Activate or Deactivate returns, and an unnamed temporary
  // would end on this line.
  detail::NotifyByPosting posting;
  if (focused) {
    detail::Activate(window);
  } else {
    detail::Deactivate(window, true);
  }
  return true;
}

bool InjectResize(WindowHandle window, int32_t clientWidth, int32_t clientHeight) {
  Rect client;
  uint32_t style = 0;
  {
    WindowRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.lock);
    const WindowRecord* rec = r.Find(window);
    if (!rec) return false;
    client = rec->clientRect;
    style = rec->style;
  }
  // The top left corner stays and negative sizes count as 0: a client area at (100, 50) resized to
  // 640 by 480 ends at (740, 530).
  client.right = client.left + std::max(clientWidth, 0);
  client.bottom = client.top + std::max(clientHeight, 0);
  detail::NotifyByPosting posting;
  detail::ApplyBounds(window, WindowRectForClient(client, style), true);
  return true;
}

bool InjectMove(WindowHandle window, int32_t clientX, int32_t clientY) {
  Rect client;
  uint32_t style = 0;
  {
    WindowRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.lock);
    const WindowRecord* rec = r.Find(window);
    if (!rec) return false;
    client = rec->clientRect;
    style = rec->style;
  }
  // Width and height are read from the old rectangle before the assignment: one 640 wide moved to
  // x = -20 gets right = 620.
  client = Rect{clientX, clientY, clientX + client.Width(), clientY + client.Height()};
  detail::NotifyByPosting posting;
  detail::ApplyBounds(window, WindowRectForClient(client, style), true);
  return true;
}

bool InjectExpose(WindowHandle window) { return InvalidateWindow(window); }

bool InjectLanguageChange(WindowHandle window) {
  WindowHandle target = KeyTarget(window);
  if (target == 0) return false;
  return Post(target, WM_INPUTLANGCHANGE, 0, kUsLayout);
}

}  // namespace plat
