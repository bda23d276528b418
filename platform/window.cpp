/*
 * Keeps the program's windows as records in one registry and turns each request into record
 * changes, back end calls and messages to window procedures. The usual course is to take the
 * registry's lock, change the record, copy out what is needed, release the lock and only then call
 * the back end or a procedure. Procedures call back into these functions, and the lock is a plain
 * mutex, so holding it across such a call would deadlock. A procedure may also destroy its window,
 * so a record pointer must not outlive the locked block it was found in.
 */
#include "platform/window.h"

#include <algorithm>

#include "platform/cnames.h"
#include "platform/cursor.h"
#include "platform/keyboard.h"
#include "platform/message.h"
#include "platform/msgqueue.h"
#include "platform/windowregistry.h"
#include "platform/windowwatch.h"

namespace plat {

using detail::Backend;
using detail::Notify;
using detail::Registry;
using detail::WindowRecord;
using detail::WindowRegistry;

// ---------------------------------------------------------------- classes

bool RegisterWindowClass(const WindowClass& windowClass) {
  if (windowClass.name.empty() || !windowClass.procedure) return false;
  WindowRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  // emplace leaves an existing entry alone and reports false, so a second registration under the
  // same name fails without replacing the first.
  return r.classes.emplace(CLowered(windowClass.name), windowClass).second;
}

bool UnregisterWindowClass(const std::string& name) {
  std::string key = CLowered(name);
  WindowRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  auto it = r.classes.find(key);
  if (it == r.classes.end()) return false;
  for (const auto& [handle, rec] : r.windows) {
    // Records hold the lowered form of the class name, so they are compared with the lowered key
    // and not with the name passed in.
    if (rec.classKey == key) return false;
  }
  r.classes.erase(it);
  return true;
}

bool IsWindowClassRegistered(const std::string& name) {
  WindowRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  return r.classes.count(CLowered(name)) != 0;
}

// ---------------------------------------------------------------- windows

WindowHandle CreateWindow(const std::string& className, const std::string& caption, uint32_t style, int32_t x,
                          int32_t y, int32_t width, int32_t height, WindowHandle parent, void* param,
                          uint32_t exStyle) {
  const int32_t screenW = SystemMetric(SM_CXSCREEN);
  const int32_t screenH = SystemMetric(SM_CYSCREEN);
  // The size is settled before the position, because centring needs it. On a 1920 x 1080 screen
  // the defaults give 1440 x 810, placed at 240, 135.
  if (width == CW_USEDEFAULT) width = screenW * 3 / 4;
  if (height == CW_USEDEFAULT) height = screenH * 3 / 4;
  width = std::max(width, 0);
  height = std::max(height, 0);
  // A default x decides for both coordinates, and y is then overwritten. The lower limit of 0
  // keeps the top left corner on the screen when the window is larger than it.
  if (x == CW_USEDEFAULT) {
    x = std::max((screenW - width) / 2, 0);
    y = std::max((screenH - height) / 2, 0);
  }
  const Rect windowRect{x, y, x + width, y + height};
  const Rect clientRect = detail::ClientFromWindow(windowRect, style);

  WindowRegistry& r = Registry();
  WindowHandle handle = 0;
  {
    std::lock_guard<std::mutex> guard(r.lock);
    auto cls = r.classes.find(CLowered(className));
    if (cls == r.classes.end()) return 0;
    handle = r.nextHandle;
    // The counter moves on even when creation fails further down, so the handle of a failed window
    // is not handed out again.
    r.nextHandle += 0x10;
    WindowRecord rec;
    rec.handle = handle;
    // The procedure is copied into the record, along with the class key and style, so a window
    // carries what it needs from its class.
    rec.procedure = cls->second.procedure;
    rec.classKey = cls->first;
    rec.classStyle = cls->second.style;
    rec.owner = std::this_thread::get_id();
    rec.caption = caption;
    // The record starts without the visible and minimised bits; ShowWindow sets them at the end,
    // when the window is really shown.
    rec.style = style & ~(WS_VISIBLE | WS_MINIMIZE);
    rec.exStyle = exStyle;
    rec.parent = parent;
    rec.windowRect = windowRect;
    rec.clientRect = clientRect;
    r.windows.emplace(handle, std::move(rec));
    r.zOrder.push_back(handle);
  }
  OpenMessageQueue();
  // Balanced by the -1 in the refusal branch below or by the one in DestroyWindow. A new way out
  // of this function must keep the count even.
  detail::CountOwnedWindow(1);

  // This structure lives only for the length of this call, and its caption and class name point
  // into the caller's strings. A procedure that wants any of it after WM_CREATE must copy it.
  WindowCreation creation;
  creation.param = param;
  creation.parent = parent;
  creation.x = x;
  creation.y = y;
  creation.width = width;
  creation.height = height;
  creation.style = style;
  creation.exStyle = exStyle;
  creation.caption = caption.c_str();
  creation.className = className.c_str();
  // A refusal is undone by hand and not through DestroyWindow: there is no native window to
  // destroy, and the procedure has not seen WM_CREATE, so it must not get WM_DESTROY.
  if (!Backend().CreateNativeWindow(handle, creation, windowRect, clientRect)) {
    {
      std::lock_guard<std::mutex> guard(r.lock);
      r.Forget(handle);
    }
    detail::CountOwnedWindow(-1);
    return 0;
  }
  // From here on the window is complete, so a refusal by the procedure takes the full way out and
  // the procedure does receive WM_DESTROY.
  if (detail::CallProcedure(handle, WM_CREATE, 0, reinterpret_cast<intptr_t>(&creation)) == -1) {
    DestroyWindow(handle);
    return 0;
  }
  if (!IsWindow(handle)) return 0;  // destroyed by its own procedure
  Notify(handle, WM_SIZE, SIZE_RESTORED, MakeLParam(clientRect.Width(), clientRect.Height()));
  Notify(handle, WM_MOVE, 0, MakeLParam(clientRect.left, clientRect.top));
  // Tests the caller's style, which still has the two bits that were masked out of the record.
  if (style & WS_VISIBLE) ShowWindow(handle, (style & WS_MINIMIZE) ? SW_SHOWMINIMIZED : SW_SHOW);
  return handle;
}

// Works in separate locked steps, because the calls between them can run the window's procedure.
// Capture and activation are given up while the window still counts as live; then it is marked as
// destroying, told, and forgotten.
bool DestroyWindow(WindowHandle window) {
  WindowRegistry& r = Registry();
  bool hadCapture = false;
  {
    std::lock_guard<std::mutex> guard(r.lock);
    WindowRecord* rec = r.Find(window);
    if (!rec || rec->destroying || rec->owner != std::this_thread::get_id()) return false;
    hadCapture = r.capture == window;
  }
  if (hadCapture) ReleaseCapture();
  detail::Deactivate(window, false);
  WindowHandle lostFocus = 0;
  {
    std::lock_guard<std::mutex> guard(r.lock);
    WindowRecord* rec = r.Find(window);
    // Looked up again, since a procedure run by the calls above may have destroyed the window
    // already. The destroying mark set next makes a nested DestroyWindow, for instance from
    // WM_DESTROY, return false instead of starting over.
    if (!rec || rec->destroying) return false;
    rec->destroying = true;
    if (r.focus == window) {
      r.focus = 0;
      lostFocus = window;
    }
  }
  if (lostFocus) Notify(window, WM_KILLFOCUS, 0, 0);
  // Sent while the record still exists, so the procedure can still read its caption, user data and
  // rectangles.
  detail::CallProcedure(window, WM_DESTROY, 0, 0);
  {
    std::lock_guard<std::mutex> guard(r.lock);
    r.Forget(window);
  }
  detail::ForgetWatchers(window);
  detail::CountOwnedWindow(-1);
  Backend().DestroyNativeWindow(window);
  return true;
}

bool IsWindow(WindowHandle window) {
  WindowRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  return r.Find(window) != nullptr;
}

std::thread::id WindowOwnerThread(WindowHandle window) {
  WindowRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  const WindowRecord* rec = r.Find(window);
  return rec ? rec->owner : std::thread::id();
}

size_t WindowCount() {
  WindowRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  return r.windows.size();
}

intptr_t DefaultWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits of the command do not take part: 0xF063 is handled as 0xF060.
      switch (wParam & 0xFFF0) {
        case SC_CLOSE:
          // Sent as a message instead of destroying the window here, so that the window's own
          // procedure can answer WM_CLOSE itself, for example by asking first or by keeping the
          // window open.
          SendWindowMessage(window, WM_CLOSE);
          break;
        case SC_MINIMIZE:
          ShowWindow(window, SW_MINIMIZE);
          break;
        case SC_RESTORE:
          ShowWindow(window, SW_RESTORE);
          break;
        default:
          break;
      }
      return 0;
    case WM_SYSKEYDOWN:
      // Bit 29 of lParam says that Alt is held, as in Win32; F4 without it does nothing here.
      if (wParam == VK_F4 && (static_cast<uint64_t>(lParam) & (1u << 29))) {
        SendWindowMessage(window, WM_SYSCOMMAND, SC_CLOSE);
      }
      return 0;
    case WM_PAINT:
      // If the mark stayed set, the owner would be given WM_PAINT again each time its queue ran
      // empty.
      ValidateWindow(window);
      return 0;
    default:
      return 0;
  }
}

// Changes the record under the lock and notes which transitions really took place; the
// notifications afterwards follow those notes, so repeating a command sends no second
// WM_SHOWWINDOW or WM_SIZE. SW_RESTORE on a hidden, minimised window makes two transitions and
// sends WM_SHOWWINDOW, then WM_SIZE.
bool ShowWindow(WindowHandle window, int command) {
  WindowRegistry& r = Registry();
  bool wasVisible = false;
  bool showNow = false;
  bool hideNow = false;
  bool minimizeNow = false;
  bool restoreNow = false;
  Rect client;
  bool visible = false;
  bool minimized = false;
  const bool hide = command == SW_HIDE;
  const bool minimize = command == SW_MINIMIZE || command == SW_SHOWMINIMIZED || command == SW_SHOWMINNOACTIVE;
  // SW_SHOW and SW_SHOWNA leave a minimised window minimised.
  const bool restore = !hide && !minimize && command != SW_SHOW && command != SW_SHOWNA;
  // Only a wish at this point: SW_SHOW on a minimised window leaves it minimised, and the test
  // further down then skips the activation.
  const bool activate = command == SW_SHOW || command == SW_SHOWNORMAL || command == SW_RESTORE ||
                        command == SW_SHOWDEFAULT || command == SW_SHOWMAXIMIZED;
  {
    std::lock_guard<std::mutex> guard(r.lock);
    WindowRecord* rec = r.Find(window);
    if (!rec || rec->destroying) return false;
    wasVisible = rec->visible;
    if (hide) {
      hideNow = rec->visible;
      rec->visible = false;
    } else {
      // Every command other than SW_HIDE makes the window visible, the minimising ones included.
      showNow = !rec->visible;
      rec->visible = true;
      if (showNow) rec->needsPaint = true;
      if (minimize && !rec->minimized) {
        rec->minimized = true;
        minimizeNow = true;
      } else if (restore && rec->minimized) {
        rec->minimized = false;
        rec->needsPaint = true;
        restoreNow = true;
      }
    }
    // The style bits are rebuilt from the two flags, so WindowStyle agrees with IsWindowVisible
    // and IsWindowMinimized.
    rec->style = (rec->style & ~(WS_VISIBLE | WS_MINIMIZE)) | (rec->visible ? WS_VISIBLE : 0) |
                 (rec->minimized ? WS_MINIMIZE : 0);
    client = rec->clientRect;
    visible = rec->visible;
    minimized = rec->minimized;
  }
  Backend().SetShowState(window, visible, minimized);
  if (showNow) Notify(window, WM_SHOWWINDOW, 1, 0);
  if (hideNow) Notify(window, WM_SHOWWINDOW, 0, 0);
  if (minimizeNow) Notify(window, WM_SIZE, SIZE_MINIMIZED, 0);
  if (restoreNow) Notify(window, WM_SIZE, SIZE_RESTORED, MakeLParam(client.Width(), client.Height()));
  // Of the minimising commands only SW_MINIMIZE gives up activation; SW_SHOWMINIMIZED and
  // SW_SHOWMINNOACTIVE leave it as it is.
  if (hide || command == SW_MINIMIZE) {
    detail::Deactivate(window, false);
  } else if (activate && !minimized) {
    bool already = false;
    {
      std::lock_guard<std::mutex> guard(r.lock);
      // All three must hold. An active window that has lost the keyboard focus still goes through
      // Activate.
      already = r.appActive && r.active == window && r.focus == window;
    }
    if (!already) detail::Activate(window);
  }
  return wasVisible;
}

bool IsWindowVisible(WindowHandle window) {
  WindowRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  const WindowRecord* rec = r.Find(window);
  return rec && rec->visible;
}

bool IsWindowMinimized(WindowHandle window) {
  WindowRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  const WindowRecord* rec = r.Find(window);
  return rec && rec->minimized;
}

bool SetWindowCaption(WindowHandle window, const std::string& caption) {
  {
    WindowRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.lock);
    WindowRecord* rec = r.Find(window);
    if (!rec) return false;
    rec->caption = caption;
  }
  Backend().SetCaption(window, caption);
  return true;
}

std::string WindowCaption(WindowHandle window) {
  WindowRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  const WindowRecord* rec = r.Find(window);
  return rec ? rec->caption : std::string();
}

bool GetWindowRect(WindowHandle window, Rect* out) {
  WindowRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  const WindowRecord* rec = r.Find(window);
  if (!rec || !out) return false;
  *out = rec->windowRect;
  return true;
}

bool GetClientRect(WindowHandle window, Rect* out) {
  WindowRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  const WindowRecord* rec = r.Find(window);
  if (!rec || !out) return false;
  // A minimised window has no client area.
  *out = rec->minimized ? Rect{} : Rect{0, 0, rec->clientRect.Width(), rec->clientRect.Height()};
  return true;
}

bool SetWindowBounds(WindowHandle window, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags) {
  Rect current;
  if (!GetWindowRect(window, &current)) return false;
  Rect next = current;
  // Moving keeps the size: 100, 50 to 500, 350 moved to 10, 20 becomes 10, 20 to 410, 320.
  if (!(flags & kBoundsNoMove)) {
    next.right = x + current.Width();
    next.bottom = y + current.Height();
    next.left = x;
    next.top = y;
  }
  if (!(flags & kBoundsNoSize)) {
    // Measured from the new corner, so the move has to come first. Continuing the example, a size
    // of 200 x 100 ends at 210, 120. Negative sizes count as 0.
    next.right = next.left + std::max(width, 0);
    next.bottom = next.top + std::max(height, 0);
  }
  detail::ApplyBounds(window, next, true);
  if (flags & kBoundsShow) ShowWindow(window, (flags & kBoundsNoActivate) ? SW_SHOWNA : SW_SHOW);
  // Comes after showing, so with both flags the window ends up hidden.
  if (flags & kBoundsHide) ShowWindow(window, SW_HIDE);
  return true;
}

Rect WindowRectForClient(const Rect& client, uint32_t style, bool hasMenu) {
  FrameInsets f = Backend().Frame(style, hasMenu);
  // Insets of 8, 31, 8 and 8 (left, top, right, bottom) turn a client of 0, 0 to 640, 480 into -8,
  // -31 to 648, 488.
  return Rect{client.left - f.left, client.top - f.top, client.right + f.right, client.bottom + f.bottom};
}

int32_t SystemMetric(int index) { return Backend().Metric(index); }

std::vector<DisplayMode> OutputDisplayModes() { return Backend().DisplayModes(); }

bool SetWindowFullScreen(WindowHandle window, bool fullScreen) {
  {
    WindowRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.lock);
    WindowRecord* rec = r.Find(window);
    if (!rec) return false;
    // Records what was asked for; IsWindowFullScreen answers from this, not from what the window
    // system has done so far.
    rec->fullScreen = fullScreen;
  }
  Backend().SetFullScreen(window, fullScreen);
  return true;
}

bool IsWindowFullScreen(WindowHandle window) {
  WindowRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  const WindowRecord* rec = r.Find(window);
  return rec && rec->fullScreen;
}

uint32_t WindowStyle(WindowHandle window) {
  WindowRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  const WindowRecord* rec = r.Find(window);
  return rec ? rec->style : 0;
}

uint32_t SetWindowStyle(WindowHandle window, uint32_t style) {
  uint32_t previous = 0;
  uint32_t now = 0;
  {
    WindowRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.lock);
    WindowRecord* rec = r.Find(window);
    if (!rec) return 0;
    previous = rec->style;
    // The visible and minimised bits stay as they were, whatever the caller passes: a style of 0
    // for a visible window is stored as WS_VISIBLE.
    rec->style = (style & ~(WS_VISIBLE | WS_MINIMIZE)) | (previous & (WS_VISIBLE | WS_MINIMIZE));
    now = rec->style;
  }
  Backend().SetStyle(window, now);
  return previous;
}

intptr_t WindowUserData(WindowHandle window) {
  WindowRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  const WindowRecord* rec = r.Find(window);
  return rec ? rec->userData : 0;
}

intptr_t SetWindowUserData(WindowHandle window, intptr_t value) {
  WindowRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  WindowRecord* rec = r.Find(window);
  // 0 can also be a genuine previous value, so the result alone does not tell an unknown window
  // from a fresh one.
  if (!rec) return 0;
  intptr_t previous = rec->userData;
  rec->userData = value;
  return previous;
}

// ------------------------------------------------------ focus and activation

WindowHandle SetKeyboardFocus(WindowHandle window) {
  WindowRegistry& r = Registry();
  WindowHandle previous = 0;
  bool isActive = false;
  {
    std::lock_guard<std::mutex> guard(r.lock);
    previous = r.focus;
    if (window == 0) {
      r.focus = 0;
    } else {
      WindowRecord* rec = r.Find(window);
      if (!rec || rec->destroying) return 0;
      isActive = r.appActive && r.active == window;
      // The focus moves here only within the window that is already active; for another window
      // detail::Activate moves it, and changing it here first would hide the old focus from that
      // call.
      if (isActive) r.focus = window;
    }
  }
  if (window == 0) {
    if (previous != 0) Notify(previous, WM_KILLFOCUS, 0, 0);
    return previous;
  }
  if (!isActive) {
    detail::Activate(window);  // moves the focus too
  } else if (previous != window) {
    Backend().SetFocus(window);
    // The old window hears first, and each message names the other window in wParam. Giving the
    // focus to the window that already has it sends nothing.
    if (previous != 0) Notify(previous, WM_KILLFOCUS, window, 0);
    Notify(window, WM_SETFOCUS, previous, 0);
  }
  return previous;
}

WindowHandle KeyboardFocus() {
  WindowRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  return r.focus;
}

WindowHandle ActivateWindow(WindowHandle window) {
  // Read before activation replaces it.
  WindowHandle previous = ActiveWindow();
  if (!IsWindow(window)) return 0;
  detail::Activate(window);
  return previous;
}

WindowHandle ActiveWindow() {
  WindowRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  return r.active;
}

bool IsApplicationActive() {
  WindowRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  return r.appActive;
}

// ---------------------------------------------------------------- painting

bool InvalidateWindow(WindowHandle window) {
  WindowRegistry& r = Registry();
  std::thread::id owner;
  {
    std::lock_guard<std::mutex> guard(r.lock);
    WindowRecord* rec = r.Find(window);
    if (!rec) return false;
    // The request is a mark and not a queued message, so several invalidations before the next
    // paint end in a single WM_PAINT.
    rec->needsPaint = true;
    owner = rec->owner;
  }
  WakeThread(owner);  // a waiting owner finds the paint
  return true;
}

bool ValidateWindow(WindowHandle window) {
  WindowRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  WindowRecord* rec = r.Find(window);
  if (!rec) return false;
  rec->needsPaint = false;
  return true;
}

bool GetUpdateRect(WindowHandle window, Rect* out) {
  WindowRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  WindowRecord* rec = r.Find(window);
  // A minimised window reports nothing to paint but keeps its mark, so the paint is still due once
  // it is restored.
  if (!rec || !rec->needsPaint || rec->minimized) return false;
  if (out) *out = Rect{0, 0, rec->clientRect.Width(), rec->clientRect.Height()};
  return true;
}

bool UpdateWindow(WindowHandle window) {
  if (!IsWindow(window)) return false;
  // The null rectangle only asks whether a paint is due. A minimised window is skipped by the same
  // test.
  if (GetUpdateRect(window, nullptr)) SendWindowMessage(window, WM_PAINT);
  return true;
}

uintptr_t BeginWindowPaint(WindowHandle window, Rect* paintRect) {
  WindowRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  WindowRecord* rec = r.Find(window);
  if (!rec) return 0;
  if (paintRect) *paintRect = Rect{0, 0, rec->clientRect.Width(), rec->clientRect.Height()};
  // Cleared at the start of painting, so an invalidation made while the procedure draws is kept
  // and leads to another paint.
  rec->needsPaint = false;
  // The handle itself serves as the drawing context; it is non-zero for any window that exists.
  return window;
}

// Nothing is left to do, because BeginWindowPaint has already validated the window and holds no
// resource.
void EndWindowPaint(WindowHandle /*window*/) {}

}  // namespace plat
