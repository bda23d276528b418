/*
 * Holds the process-wide window registry and the back end, and turns activation, focus and bounds
 * changes into window messages. Activate, Deactivate and ApplyBounds share one shape: change the
 * registry under its lock, release it, tell the back end, then send messages through Notify.
 * Notify either runs the procedure at once or posts to the owner thread. Deactivate hands over to
 * Activate when another window can take its place. The back end is made on first use and can be
 * replaced only while no window is registered.
 */
#include "platform/windowregistry.h"
#include "platform/windowwatch.h"

#include <algorithm>
#include <atomic>

#include "platform/headless.h"
#include "platform/message.h"
#include "platform/msgqueue.h"

namespace plat::detail {
namespace {

std::mutex g_backendLock;
// Never destroyed: a thread ending after static destruction began may still
// tell the back end that its windows are gone.
std::shared_ptr<WindowBackend>& g_backend = *new std::shared_ptr<WindowBackend>();
// Mirrors g_backend so that Backend and WakeBackend can read the pointer without taking
// g_backendLock.
std::atomic<WindowBackend*> g_backendRaw{nullptr};
// Back ends that were replaced stay alive, so a reference handed out just
// before the replacement never dangles. Replacing happens only while no
// window exists, a handful of times per test run.
std::vector<std::shared_ptr<WindowBackend>>& Retired() {
  static auto* retired = new std::vector<std::shared_ptr<WindowBackend>>();
  return *retired;
}

// Does nothing before a back end is installed; waking a thread must not be what creates one.
void WakeBackend() {
  if (WindowBackend* b = g_backendRaw.load(std::memory_order_acquire)) b->Wake();
}

// The caller holds g_backendLock. The old back end goes to Retired before g_backend is
// overwritten, because raw pointers already loaded from g_backendRaw do not keep it alive.
void InstallLocked(std::shared_ptr<WindowBackend> backend) {
  if (g_backend) Retired().push_back(g_backend);
  g_backend = std::move(backend);
  g_backendRaw.store(g_backend.get(), std::memory_order_release);
  SetQueueWakeHook(&WakeBackend);
}

// A depth rather than a flag, so scopes can nest: with two alive the count is 2, and ending the
// inner one leaves 1, which still posts.
thread_local int t_postNotifications = 0;

// Windows die with their owner thread: nobody would pump their messages.
struct OwnedWindows {
  size_t count = 0;
  ~OwnedWindows() {
    // Threads that own no window end without touching the registry.
    if (count == 0) return;
    std::vector<WindowHandle> gone;
    WindowRegistry& r = Registry();
    {
      std::lock_guard<std::mutex> guard(r.lock);
      const std::thread::id self = std::this_thread::get_id();
      // Handles are collected first because Forget erases from the map this loop walks.
      for (const auto& [handle, record] : r.windows) {
        if (record.owner == self) gone.push_back(handle);
      }
      for (WindowHandle w : gone) {
        r.Forget(w);
        if (r.focus == w) r.focus = 0;
        if (r.capture == w) r.capture = 0;
        if (r.active == w) {
          r.active = 0;
          r.appActive = false;
        }
      }
    }
    // The back end is called only after the registry lock is released, since it may call back into
    // the layer.
    for (WindowHandle w : gone) Backend().DestroyNativeWindow(w);
  }
};
thread_local OwnedWindows t_owned;

}  // namespace

size_t OwnedWindowCount() { return t_owned.count; }
// A negative delta works through unsigned wraparound: a count of 2 with delta -1 gives 1. The
// count must return to 0 once the thread's windows are gone.
void CountOwnedWindow(int delta) { t_owned.count += delta; }

// A window not yet in the order is simply added at the front, and one already there is moved, so
// it is never listed twice.
void WindowRegistry::Raise(WindowHandle window) {
  auto it = std::find(zOrder.begin(), zOrder.end(), window);
  if (it != zOrder.end()) zOrder.erase(it);
  zOrder.insert(zOrder.begin(), window);
}

void WindowRegistry::Forget(WindowHandle window) {
  windows.erase(window);
  auto it = std::find(zOrder.begin(), zOrder.end(), window);
  if (it != zOrder.end()) zOrder.erase(it);
}

WindowHandle WindowRegistry::WindowAt(Point screen) const {
  for (WindowHandle w : zOrder) {
    auto it = windows.find(w);
    if (it == windows.end()) continue;
    const WindowRecord& rec = it->second;
    if (rec.visible && !rec.minimized && !rec.destroying && rec.clientRect.Contains(screen)) return w;
  }
  return 0;
}

WindowRegistry& Registry() {
  // Never destroyed, so that OwnedWindows can still use it in threads that end late.
  static auto* registry = new WindowRegistry();
  return *registry;
}

WindowBackend& Backend() {
  if (WindowBackend* b = g_backendRaw.load(std::memory_order_acquire)) return *b;
  // The temporary shared pointer may go at once: g_backend, or Retired after a replacement, keeps
  // the object alive.
  return *BackendShared();
}

std::shared_ptr<WindowBackend> BackendShared() {
  std::lock_guard<std::mutex> guard(g_backendLock);
  if (!g_backend) InstallLocked(MakeDefaultBackend());
  return g_backend;
}

intptr_t CallProcedure(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // Copied out under the lock and called after its release, because the procedure may itself use
  // the registry.
  WindowProc procedure = nullptr;
  {
    WindowRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.lock);
    if (WindowRecord* rec = r.Find(window)) procedure = rec->procedure;
  }
  if (!procedure) return 0;
  TellWatchers(window, message, wParam, lParam);
  return procedure(window, message, wParam, lParam);
}

void Notify(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  WindowProc procedure = nullptr;
  std::thread::id owner;
  {
    WindowRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.lock);
    WindowRecord* rec = r.Find(window);
    if (!rec) return;
    procedure = rec->procedure;
    owner = rec->owner;
  }
  if (owner == std::this_thread::get_id() && t_postNotifications == 0) {
    TellWatchers(window, message, wParam, lParam);
    procedure(window, message, wParam, lParam);
  } else {
    PostToThread(owner, Message{window, message, wParam, lParam, 0});
  }
}

NotifyByPosting::NotifyByPosting() { ++t_postNotifications; }
NotifyByPosting::~NotifyByPosting() { --t_postNotifications; }

// Leaves needsPaint set, so the same window is found again until other code clears the flag. With
// several candidates the order is the map's, not the z-order.
WindowHandle WindowNeedingPaint(WindowHandle filter) {
  WindowRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  const std::thread::id self = std::this_thread::get_id();
  for (const auto& [handle, rec] : r.windows) {
    if (filter != 0 && handle != filter) continue;
    if (rec.owner == self && rec.needsPaint && rec.visible && !rec.minimized && !rec.destroying) return handle;
  }
  return 0;
}

void Activate(WindowHandle window) {
  WindowRegistry& r = Registry();
  std::vector<WindowHandle> all;
  WindowHandle oldFocus = 0;
  {
    std::lock_guard<std::mutex> guard(r.lock);
    WindowRecord* rec = r.Find(window);
    if (!rec || rec->destroying) return;
    r.Raise(window);
    r.active = window;
    if (!r.appActive) {
      r.appActive = true;
      // Listed only when the program was inactive. The copy lets procedures change the z-order
      // while the notices go out.
      for (WindowHandle w : r.zOrder) all.push_back(w);
    }
    oldFocus = r.focus;
    r.focus = window;
  }
  Backend().SetFocus(window);
  for (WindowHandle w : all) Notify(w, WM_ACTIVATEAPP, 1, 0);
  // With focus on A, activating B sends A WM_KILLFOCUS naming B, then B WM_SETFOCUS naming A.
  // Activating the window that already has the focus sends neither.
  if (oldFocus != window) {
    if (oldFocus != 0) Notify(oldFocus, WM_KILLFOCUS, window, 0);
    Notify(window, WM_SETFOCUS, oldFocus, 0);
  }
}

void Deactivate(WindowHandle window, bool toOtherProgram) {
  WindowRegistry& r = Registry();
  std::vector<WindowHandle> all;
  WindowHandle lostFocus = 0;
  WindowHandle next = 0;
  {
    std::lock_guard<std::mutex> guard(r.lock);
    // A switch to another program counts only while this one is active; otherwise only the active
    // window can be deactivated.
    if (toOtherProgram ? !r.appActive : r.active != window) return;
    if (r.focus != 0 && (toOtherProgram || r.focus == window)) lostFocus = r.focus;
    r.focus = lostFocus ? 0 : r.focus;
    r.active = 0;
    if (!toOtherProgram) {
      for (WindowHandle w : r.zOrder) {
        const WindowRecord* rec = r.Find(w);
        if (w != window && rec && rec->visible && !rec->minimized && !rec->destroying) {
          next = w;
          break;
        }
      }
    }
    // Reached with no successor, always so for another program. An already inactive program gets
    // no second round of notices.
    if (next == 0 && r.appActive) {
      r.appActive = false;
      for (WindowHandle w : r.zOrder) all.push_back(w);
    }
  }
  if (next != 0) {
    if (lostFocus != 0) Notify(lostFocus, WM_KILLFOCUS, next, 0);
    // Focus was cleared above if the window held it, so Activate does not send WM_KILLFOCUS twice.
    Activate(next);
    return;
  }
  Backend().SetFocus(0);
  for (WindowHandle w : all) Notify(w, WM_ACTIVATEAPP, 0, 0);
  if (lostFocus != 0) Notify(lostFocus, WM_KILLFOCUS, 0, 0);
}

Rect ClientFromWindow(const Rect& windowRect, uint32_t style) {
  FrameInsets f = Backend().Frame(style, false);
  Rect c{windowRect.left + f.left, windowRect.top + f.top, windowRect.right - f.right, windowRect.bottom - f.bottom};
  // Frames wider than the window give an empty client area: width 10 with insets of 8 gives left 8
  // and right 2, so right becomes 8.
  if (c.right < c.left) c.right = c.left;
  if (c.bottom < c.top) c.bottom = c.top;
  return c;
}

void ApplyBounds(WindowHandle window, const Rect& windowRect, bool notify) {
  WindowRegistry& r = Registry();
  uint32_t style = 0;
  {
    std::lock_guard<std::mutex> guard(r.lock);
    WindowRecord* rec = r.Find(window);
    if (!rec) return;
    style = rec->style;
  }
  Rect client = ClientFromWindow(windowRect, style);
  bool moved = false;
  bool sized = false;
  bool minimized = false;
  {
    std::lock_guard<std::mutex> guard(r.lock);
    // Looked up again because the lock was released while the back end gave the frame, and the
    // window may have gone since.
    WindowRecord* rec = r.Find(window);
    if (!rec) return;
    moved = client.left != rec->clientRect.left || client.top != rec->clientRect.top;
    sized = client.Width() != rec->clientRect.Width() || client.Height() != rec->clientRect.Height();
    rec->windowRect = windowRect;
    rec->clientRect = client;
    if (sized && (rec->classStyle & (CS_HREDRAW | CS_VREDRAW))) rec->needsPaint = true;
    minimized = rec->minimized;
  }
  Backend().SetBounds(window, windowRect, client);
  if (!notify) return;
  if (sized && !minimized) Notify(window, WM_SIZE, SIZE_RESTORED, MakeLParam(client.Width(), client.Height()));
  if (moved) Notify(window, WM_MOVE, 0, MakeLParam(client.left, client.top));
}

}  // namespace plat::detail

namespace plat {

bool SetWindowBackend(std::shared_ptr<WindowBackend> backend) {
  detail::WindowRegistry& r = detail::Registry();
  // The registry lock comes first and is held to the end, so no window can be registered between
  // the check and the replacement. A null back end selects the headless one.
  std::lock_guard<std::mutex> registryGuard(r.lock);
  if (!r.windows.empty()) return false;
  std::lock_guard<std::mutex> guard(detail::g_backendLock);
  if (!backend) backend = std::make_shared<HeadlessBackend>();
  detail::InstallLocked(std::move(backend));
  return true;
}

std::shared_ptr<WindowBackend> CurrentWindowBackend() { return detail::BackendShared(); }

bool DisplayLost() {
  const std::shared_ptr<WindowBackend> backend = detail::BackendShared();
  return backend && backend->DisplayLost();
}

}  // namespace plat
