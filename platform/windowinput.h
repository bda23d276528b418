#pragma once
// Input from the user, as the back ends report it and as tests inject it.
//
// Each call turns one event into the messages the program's window sees,
// posted to the queue of the window's owner thread (so they reach its
// procedure when it pumps), and updates the asynchronous key state and the
// cursor position at once. A window of 0 means the window with the keyboard
// focus (for keys) or the window under the cursor (for the mouse). Each call
// gives false when no window exists to take the event or its queue refused
// it.
#include <cstdint>

#include "platform/window.h"

namespace plat {

// Take the character from the US layout and the keys held (CharacterForKey).
constexpr int32_t kLayoutCharacter = -1;

// A key pressed (down) or released. The message is WM_KEYDOWN/WM_KEYUP, or
// WM_SYSKEYDOWN/WM_SYSKEYUP while Alt is held without Control (and for
// F10); a press of a key already held is an auto-repeat (lParam bit 30 set).
// The left/right variants of Shift, Control and Alt arrive as VK_SHIFT,
// VK_CONTROL, VK_MENU. character is what the key types (0: nothing), kept
// with the message for TranslateKeyMessage.
bool InjectKey(WindowHandle window, uint32_t virtualKey, bool down, int32_t character = kLayoutCharacter,
               uint32_t scanCode = 0);
// A character typed without a key message of its own (an input method):
// WM_CHAR at once. Characters above 0xFF are dropped (false).
bool InjectCharacter(WindowHandle window, uint32_t character);

enum class MouseButton { kLeft, kRight, kMiddle, kExtra1, kExtra2 };
// Pointer motion to a client point: WM_SETCURSOR then WM_MOUSEMOVE.
bool InjectMouseMove(WindowHandle window, int32_t x, int32_t y);
// A button at a client point: the cursor moves there, then the button
// message (WM_XBUTTON* for the extra buttons).
bool InjectMouseButton(WindowHandle window, MouseButton button, bool down, int32_t x, int32_t y);
// Wheel notches (delta in WHEEL_DELTA units, positive away from the user)
// with the pointer at a client point: one WM_MOUSEWHEEL with screen
// coordinates.
bool InjectMouseWheel(WindowHandle window, int32_t delta, int32_t x, int32_t y);
// The pointer moved to a screen point (a warp, or motion a back end sees
// outside any window): WM_MOUSEMOVE to the capturing window, or to the
// window whose client area holds the point; false when none.
bool InjectPointerAt(int32_t screenX, int32_t screenY);

// The user asked to close the window: WM_CLOSE.
bool InjectCloseRequest(WindowHandle window);
// The window gained or lost the keyboard focus from outside (another
// program was activated): focus, activation and WM_ACTIVATEAPP follow.
bool InjectFocusChange(WindowHandle window, bool focused);
// The window system resized the client area or moved the window (client
// origin in screen coordinates): the geometry changes at once and
// WM_SIZE / WM_MOVE are posted.
bool InjectResize(WindowHandle window, int32_t clientWidth, int32_t clientHeight);
bool InjectMove(WindowHandle window, int32_t clientX, int32_t clientY);
// Part of the window must be drawn again: it needs a paint (WM_PAINT).
bool InjectExpose(WindowHandle window);
// The keyboard layout changed: WM_INPUTLANGCHANGE.
bool InjectLanguageChange(WindowHandle window);

}  // namespace plat
