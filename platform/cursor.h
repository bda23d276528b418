#pragma once
// The mouse cursor: position, visibility, shape and capture.
//
// The layer keeps the cursor's position itself (screen coordinates), so it
// is known without a display. Moving it puts it over a window: the window
// under the new position (or the capturing window) gets WM_SETCURSOR and
// WM_MOUSEMOVE at the client point, posted to its owner's queue.
#include <cstdint>

#include "platform/window.h"

namespace plat {

// Where the cursor is, in screen coordinates.
Point CursorPosition();
// Moves the cursor (the back end warps the real pointer); when the new
// position lies in a window's client area, or a window has the capture,
// that window gets WM_MOUSEMOVE at the client point.
void SetCursorPosition(int32_t x, int32_t y);

// Client <-> screen coordinates of a window, honouring its position and
// frame. False (and the point unchanged) for an unknown window.
bool ClientToScreen(WindowHandle window, Point* point);
bool ScreenToClient(WindowHandle window, Point* point);

// The show count: the cursor is shown while it is 0 or more. It starts at 0;
// each call adds (show) or subtracts (hide) one and gives the new count.
int ShowCursor(bool show);
int CursorShowCount();

// The cursor's shape while it is over the program's windows; kInvisible is
// the empty cursor a window sets to hide the pointer while keeping it
// moving. Gives the previous shape.
enum class CursorShape { kArrow, kInvisible };
CursorShape SetCursorShape(CursorShape shape);
CursorShape CurrentCursorShape();
// True when the cursor is drawn: show count 0 or more and not invisible.
bool IsCursorShown();

// Sends every mouse message to the window, wherever the cursor is, until
// released. The window losing the capture gets WM_CAPTURECHANGED (lParam =
// the new window). Gives the previous capture window.
WindowHandle SetCapture(WindowHandle window);
bool ReleaseCapture();
WindowHandle CaptureWindow();

}  // namespace plat
