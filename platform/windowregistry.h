#pragma once
// The window layer's shared state, for its own source files only: the
// windows, the classes, focus, activation, capture and the cursor, all under
// one lock. Nothing here is called while the lock is held that could call
// back into the layer (procedures, back ends, posts).
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/cursor.h"
#include "platform/window.h"
#include "platform/windowbackend.h"
#include "platform/windowpicture.h"

namespace plat::detail {

struct WindowRecord {
  WindowHandle handle = 0;
  WindowProc procedure = nullptr;
  std::string classKey;  // lower-case class name
  uint32_t classStyle = 0;
  std::thread::id owner;
  std::string caption;
  uint32_t style = 0;
  uint32_t exStyle = 0;
  WindowHandle parent = 0;
  Rect windowRect;  // screen coordinates
  Rect clientRect;  // screen coordinates
  bool visible = false;
  bool minimized = false;
  bool needsPaint = false;
  bool destroying = false;
  bool fullScreen = false;
  intptr_t userData = 0;
  // The picture a presenter stretches over the client area.
  PictureScale picture;

  // The point of that picture drawn at a screen point.
  Point PictureAt(Point screen) const {
    return picture.ToPicture(Point{screen.x - clientRect.left, screen.y - clientRect.top}, clientRect.Width(),
                             clientRect.Height());
  }
};

struct WindowRegistry {
  std::mutex lock;
  std::unordered_map<WindowHandle, WindowRecord> windows;
  std::unordered_map<std::string, WindowClass> classes;  // by lower-case name
  std::vector<WindowHandle> zOrder;                      // topmost first
  WindowHandle nextHandle = 0x10010;
  WindowHandle focus = 0;
  WindowHandle active = 0;
  WindowHandle capture = 0;
  bool appActive = false;
  Point cursor;
  int showCount = 0;
  CursorShape shape = CursorShape::kArrow;

  WindowRecord* Find(WindowHandle window) {
    auto it = windows.find(window);
    return it == windows.end() ? nullptr : &it->second;
  }
  void Raise(WindowHandle window);
  void Forget(WindowHandle window);
  // The window whose client area holds the screen point (topmost first),
  // 0 when none. Capture is not considered.
  WindowHandle WindowAt(Point screen) const;
};

WindowRegistry& Registry();

// The back end a process starts with: the X11 one when $DISPLAY names a
// display that answers, else the headless one.
std::shared_ptr<WindowBackend> MakeDefaultBackend();

// The back end in use (never null).
WindowBackend& Backend();
std::shared_ptr<WindowBackend> BackendShared();

// Runs the window's procedure on the calling thread; 0 for an unknown window.
intptr_t CallProcedure(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Tells a window about a change the layer made: the procedure runs at once
// on its owner thread, the message is posted when the change comes from
// another thread or from input (NotifyByPosting).
void Notify(WindowHandle window, uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);
// While one lives on a thread, its notifications are posted, never run
// inside the call that caused them (input is delivered when the owner pumps).
class NotifyByPosting {
 public:
  NotifyByPosting();
  ~NotifyByPosting();
  NotifyByPosting(const NotifyByPosting&) = delete;
  NotifyByPosting& operator=(const NotifyByPosting&) = delete;
};

// Number of windows the calling thread owns, and its change.
size_t OwnedWindowCount();
void CountOwnedWindow(int delta);
// A window of the calling thread that needs painting and matches the filter
// (0: any), or 0.
WindowHandle WindowNeedingPaint(WindowHandle filter);

// Activation and focus steps shared by the window calls and the input.
void Activate(WindowHandle window);
// The window stops being active (hidden, minimised, destroyed, or another
// program took over when toOtherProgram): another visible window of the
// program becomes active, else the program becomes inactive.
void Deactivate(WindowHandle window, bool toOtherProgram);
void ApplyBounds(WindowHandle window, const Rect& windowRect, bool notify);

// The client rectangle for an outer rectangle and style.
Rect ClientFromWindow(const Rect& windowRect, uint32_t style);

}  // namespace plat::detail
