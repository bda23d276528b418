#pragma once
// The procedure of the main window class "OstrelWindow". The graphics driver
// that draws into a window registers its display object for it with message
// 0x1411 and withdraws it with 0x1410; the procedure turns that window's
// messages into calls of the display (its window-side handlers and the key,
// character and mouse callbacks installed on the driver). The sockets'
// notification message 0x1412 goes to the event reactor. Runs on the thread
// that pumps the window's messages.
#include <cstddef>
#include <cstdint>

#include "client/input/keyboardlayout.h"
#include "platform/window.h"

// The sockets' notification: wParam = socket, low word of lParam = event.
constexpr uint32_t kMsgSocketNotify = 0x1412;

// Mouse event codes of the mouse callback.
constexpr int32_t kMousePressed = 0x1;
constexpr int32_t kMouseLeft = 0x8;
constexpr int32_t kMouseMiddle = 0x10;
constexpr int32_t kMouseRight = 0x20;
constexpr int32_t kMouseWheelDown = 0x40;
constexpr int32_t kMouseWheelUp = 0x80;
constexpr int32_t kMouseExtra1 = 0x100;
constexpr int32_t kMouseExtra2 = 0x200;
constexpr int32_t kMouseShift = static_cast<int32_t>(0x80000000u);

// Half the client size of the main window: set at creation and on every
// resize from the registered display's size.
extern int g_window_half_width;
extern int g_window_half_height;

intptr_t MainWindowProc(plat::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Displays registered now (a window's display leaves the list with 0x1410,
// or when its window is destroyed).
size_t RegisteredDisplayCount();
