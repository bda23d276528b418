#pragma once
// Window messages: numbers, parameter packing, and posting, sending,
// peeking, waiting, translating and dispatching.
//
// Messages live in the owner thread's queue of platform/msgqueue (bounded:
// a post to a full queue fails and is counted, it never blocks). A send to a
// window of another thread waits until that thread next looks at its queue
// (peek, get, or a send of its own) and runs the procedure there; while it
// waits, sends addressed to the waiting thread are served, so two threads
// sending to each other do not lock up. A send to a window whose owner
// thread has ended answers 0 at once.
//
// A thread that owns windows also receives their socket notifications
// (platform/socketnotify) when it looks at its queue: each one collected is
// posted as a message to the window it names (wParam = socket, low word of
// lParam = the kFd* event, high word = error 0).
#include <cstdint>

#include "platform/msgqueue.h"
#include "platform/sync.h"
#include "platform/window.h"

namespace plat {

// ------------------------------------------------------------ numbers

constexpr uint32_t WM_NULL = 0x0000;
constexpr uint32_t WM_CREATE = 0x0001;
constexpr uint32_t WM_DESTROY = 0x0002;
constexpr uint32_t WM_MOVE = 0x0003;
constexpr uint32_t WM_SIZE = 0x0005;
constexpr uint32_t WM_ACTIVATE = 0x0006;
constexpr uint32_t WM_SETFOCUS = 0x0007;
constexpr uint32_t WM_KILLFOCUS = 0x0008;
constexpr uint32_t WM_PAINT = 0x000F;
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_QUIT = 0x0012;
constexpr uint32_t WM_ERASEBKGND = 0x0014;
constexpr uint32_t WM_SHOWWINDOW = 0x0018;
constexpr uint32_t WM_ACTIVATEAPP = 0x001C;
constexpr uint32_t WM_SETCURSOR = 0x0020;
constexpr uint32_t WM_INPUTLANGCHANGEREQUEST = 0x0050;
constexpr uint32_t WM_INPUTLANGCHANGE = 0x0051;
constexpr uint32_t WM_KEYFIRST = 0x0100;
constexpr uint32_t WM_KEYDOWN = 0x0100;
constexpr uint32_t WM_KEYUP = 0x0101;
constexpr uint32_t WM_CHAR = 0x0102;
constexpr uint32_t WM_DEADCHAR = 0x0103;
constexpr uint32_t WM_SYSKEYDOWN = 0x0104;
constexpr uint32_t WM_SYSKEYUP = 0x0105;
constexpr uint32_t WM_SYSCHAR = 0x0106;
constexpr uint32_t WM_SYSDEADCHAR = 0x0107;
constexpr uint32_t WM_KEYLAST = 0x0109;
constexpr uint32_t WM_SYSCOMMAND = 0x0112;
constexpr uint32_t WM_MOUSEFIRST = 0x0200;
constexpr uint32_t WM_MOUSEMOVE = 0x0200;
constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr uint32_t WM_LBUTTONUP = 0x0202;
constexpr uint32_t WM_LBUTTONDBLCLK = 0x0203;
constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
constexpr uint32_t WM_RBUTTONUP = 0x0205;
constexpr uint32_t WM_RBUTTONDBLCLK = 0x0206;
constexpr uint32_t WM_MBUTTONDOWN = 0x0207;
constexpr uint32_t WM_MBUTTONUP = 0x0208;
constexpr uint32_t WM_MBUTTONDBLCLK = 0x0209;
constexpr uint32_t WM_MOUSEWHEEL = 0x020A;
constexpr uint32_t WM_XBUTTONDOWN = 0x020B;
constexpr uint32_t WM_XBUTTONUP = 0x020C;
constexpr uint32_t WM_XBUTTONDBLCLK = 0x020D;
constexpr uint32_t WM_MOUSEHWHEEL = 0x020E;
constexpr uint32_t WM_MOUSELAST = 0x020E;
constexpr uint32_t WM_CAPTURECHANGED = 0x0215;
constexpr uint32_t WM_QUERYNEWPALETTE = 0x030F;
constexpr uint32_t WM_PALETTECHANGED = 0x0311;
constexpr uint32_t WM_USER = 0x0400;
constexpr uint32_t WM_APP = 0x8000;

// Mouse-message key state (low word of wParam).
constexpr uint32_t MK_LBUTTON = 0x0001;
constexpr uint32_t MK_RBUTTON = 0x0002;
constexpr uint32_t MK_SHIFT = 0x0004;
constexpr uint32_t MK_CONTROL = 0x0008;
constexpr uint32_t MK_MBUTTON = 0x0010;
constexpr uint32_t MK_XBUTTON1 = 0x0020;
constexpr uint32_t MK_XBUTTON2 = 0x0040;
// High word of wParam of the extra-button messages.
constexpr uint32_t XBUTTON1 = 0x0001;
constexpr uint32_t XBUTTON2 = 0x0002;
// One wheel notch (high word of wParam of WM_MOUSEWHEEL, signed; positive
// is away from the user).
constexpr int32_t WHEEL_DELTA = 120;

// WM_SYSCOMMAND commands (wParam & 0xFFF0).
constexpr uint32_t SC_SIZE = 0xF000;
constexpr uint32_t SC_MOVE = 0xF010;
constexpr uint32_t SC_MINIMIZE = 0xF020;
constexpr uint32_t SC_MAXIMIZE = 0xF030;
constexpr uint32_t SC_CLOSE = 0xF060;
constexpr uint32_t SC_KEYMENU = 0xF100;
constexpr uint32_t SC_RESTORE = 0xF120;
constexpr uint32_t SC_SCREENSAVE = 0xF140;
constexpr uint32_t SC_MONITORPOWER = 0xF170;

// Hit-test code in the low word of WM_SETCURSOR's lParam.
constexpr uint32_t HTCLIENT = 1;

// -------------------------------------------------------------- packing
//
// WM_SIZE: wParam = SIZE_*, lParam = MakeLParam(client width, height).
// WM_MOVE: lParam = MakeLParam(client left, top) in screen coordinates.
// WM_ACTIVATEAPP: wParam = 1 active / 0 inactive.
// Key messages: wParam = virtual key; lParam bits 0-15 repeat count (1),
//   16-23 scan code, 24 extended key, 29 Alt held, 30 key was down before,
//   31 key is being released.
// WM_CHAR / WM_SYSCHAR: wParam = the character (0-255), lParam as the key's.
// Mouse messages: wParam low word = MK_*, lParam = MakeLParam(x, y) in client
//   coordinates (signed 16-bit each); WM_MOUSEWHEEL carries screen
//   coordinates and the signed delta in the high word of wParam; the extra
//   buttons carry XBUTTON1/XBUTTON2 in the high word of wParam.
// WM_SETCURSOR: wParam = window, lParam = MakeLParam(HTCLIENT, mouse message).
// WM_CAPTURECHANGED: lParam = the window that takes the capture (or 0).

constexpr intptr_t MakeLParam(int32_t low, int32_t high) {
  return static_cast<intptr_t>(
      static_cast<int32_t>((static_cast<uint32_t>(low) & 0xFFFFu) | ((static_cast<uint32_t>(high) & 0xFFFFu) << 16)));
}
constexpr uintptr_t MakeWParam(int32_t low, int32_t high) {
  return static_cast<uintptr_t>((static_cast<uint32_t>(low) & 0xFFFFu) |
                                ((static_cast<uint32_t>(high) & 0xFFFFu) << 16));
}
constexpr uint32_t LoWord(uint64_t value) { return static_cast<uint32_t>(value & 0xFFFFu); }
constexpr uint32_t HiWord(uint64_t value) { return static_cast<uint32_t>((value >> 16) & 0xFFFFu); }
// Signed coordinates of a mouse message's lParam.
constexpr int32_t XFromLParam(intptr_t lParam) { return static_cast<int16_t>(LoWord(static_cast<uint64_t>(lParam))); }
constexpr int32_t YFromLParam(intptr_t lParam) { return static_cast<int16_t>(HiWord(static_cast<uint64_t>(lParam))); }
constexpr int32_t WheelDeltaFromWParam(uintptr_t wParam) { return static_cast<int16_t>(HiWord(wParam)); }

// --------------------------------------------------------------- calls

// Appends a message to the queue of the window's owner thread (window 0:
// the calling thread's queue, as a thread message). False for an unknown
// window, a thread without a queue or a full queue.
bool PostWindowMessage(WindowHandle window, uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);

// Runs the window's procedure and gives its result: at once on the owner
// thread, else on the owner thread the next time it looks at its queue,
// waiting for it. 0 for an unknown window or an ended owner.
intptr_t SendWindowMessage(WindowHandle window, uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);

// Serves waiting sends, then takes the calling thread's first message for
// the window (0: any window and thread messages) whose number lies in
// [first, last] (0, 0: every number). When no queued message matches, a
// window that needs painting gives WM_PAINT (left in place: it stays until
// the window is validated), then a posted quit gives WM_QUIT (taken by the
// removing peek). The message is removed when remove is set; key and mouse
// messages taken update the thread's key state (platform/keyboard.h).
bool PeekWindowMessage(Message& out, WindowHandle window = 0, uint32_t first = 0, uint32_t last = 0,
                       bool remove = true);

// Waits for a message as PeekWindowMessage(remove) would take it (serving
// sends meanwhile). 1 for a message, 0 for WM_QUIT (out holds it, wParam =
// the exit code), -1 when window names a window that does not exist.
int GetWindowMessage(Message& out, WindowHandle window = 0, uint32_t first = 0, uint32_t last = 0);

// Waits until the calling thread has a message (or a send to serve) or the
// time-out passes; serves sends. True when something arrived.
bool WaitForWindowMessage(uint32_t timeoutMs = kInfinite);

// For a WM_KEYDOWN or WM_SYSKEYDOWN that carries a character, puts
// WM_CHAR (WM_SYSCHAR) with that character at the front of the calling
// thread's queue, so it is the next message taken. Characters above 0xFF
// are not delivered. True when a character message was queued.
bool TranslateKeyMessage(const Message& message);

// Calls the procedure of the message's window (0 for a thread message, a
// window that no longer exists, or WM_QUIT) and gives its result. A WM_PAINT
// that the procedure left unvalidated is validated afterwards, so an
// ignoring procedure cannot keep the queue busy for ever.
intptr_t DispatchWindowMessage(const Message& message);

// Makes the calling thread's peek answer WM_QUIT (wParam = exitCode) once
// its queue holds nothing else that matches. Never fails.
void PostQuit(int exitCode);

// Posts refused because a queue was full, since the start.
uint64_t RefusedPostCount();

}  // namespace plat
