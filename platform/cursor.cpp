/*
 * Keeps the cursor's position, show count, shape and capture window in the shared window registry
 * and passes changes on to the back end. Functions that change this state do so under the registry
 * lock, copy out what they need, and leave the locked block before they call the back end or
 * notify a window. The mutex is not recursive, so a callee that came back into these functions on
 * the same thread would deadlock if the lock were still held.
 */
#include "platform/cursor.h"

#include "platform/message.h"
#include "platform/windowregistry.h"

namespace plat {

using detail::Backend;
using detail::Registry;
using detail::WindowRecord;
using detail::WindowRegistry;

namespace {

// Tells the back end the show count and shape after a change.
void ShowCursorState(int count, CursorShape shape) {
  Backend().SetCursorDisplay(count, shape, count >= 0 && shape != CursorShape::kInvisible);
}

}  // namespace

Point CursorPosition() {
  WindowRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  return r.cursor;
}

void SetCursorPosition(int32_t x, int32_t y) {
  {
    WindowRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.cursor = Point{x, y};
  }
  Backend().WarpCursor(Point{x, y});
}

// Client points are points of the picture stretched over the client area,
// as the pointer messages' are.
bool ClientToScreen(WindowHandle window, Point* point) {
  WindowRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  WindowRecord* rec = r.Find(window);
  if (!rec || !point) return false;
  // The picture point becomes a client point first and is then shifted by the client area's
  // origin: client point (5, 7) with origin (100, 50) gives (105, 57).
  const Point client = rec->picture.ToClient(*point, rec->clientRect.Width(), rec->clientRect.Height());
  point->x = client.x + rec->clientRect.left;
  point->y = client.y + rec->clientRect.top;
  return true;
}

bool ScreenToClient(WindowHandle window, Point* point) {
  WindowRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  const WindowRecord* rec = r.Find(window);
  if (!rec || !point) return false;
  *point = rec->PictureAt(*point);
  return true;
}

// Calls add up rather than switch: from 0, two hides and one show leave -1, which is still hidden.
int ShowCursor(bool show) {
  int count = 0;
  CursorShape shape;
  {
    WindowRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.showCount += show ? 1 : -1;
    count = r.showCount;
    shape = r.shape;
  }
  ShowCursorState(count, shape);
  return count;
}

int CursorShowCount() {
  WindowRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  return r.showCount;
}

CursorShape SetCursorShape(CursorShape shape) {
  CursorShape previous;
  int count = 0;
  {
    WindowRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.lock);
    previous = r.shape;
    r.shape = shape;
    count = r.showCount;
  }
  // Setting the shape already in use does not reach the back end.
  if (previous != shape) ShowCursorState(count, shape);
  return previous;
}

CursorShape CurrentCursorShape() {
  WindowRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  return r.shape;
}

bool IsCursorShown() {
  WindowRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  return r.showCount >= 0 && r.shape != CursorShape::kInvisible;
}

WindowHandle SetCapture(WindowHandle window) {
  WindowHandle previous = 0;
  {
    WindowRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.lock);
    // An unknown window leaves the capture as it is; handle 0 skips the lookup and so gives the
    // capture up.
    if (window != 0 && !r.Find(window)) return r.capture;
    previous = r.capture;
    r.capture = window;
  }
  if (previous == window) return previous;
  Backend().SetCapture(window);
  // The registry already names the new holder here, so a handler that asks for the capture window
  // does not find the old one.
  if (previous != 0) detail::Notify(previous, WM_CAPTURECHANGED, 0, static_cast<intptr_t>(window));
  return previous;
}

bool ReleaseCapture() {
  WindowHandle previous = 0;
  {
    WindowRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.lock);
    previous = r.capture;
    r.capture = 0;
  }
  if (previous != 0) {
    Backend().SetCapture(0);
    detail::Notify(previous, WM_CAPTURECHANGED, 0, 0);
  }
  return true;
}

WindowHandle CaptureWindow() {
  WindowRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  return r.capture;
}

}  // namespace plat
