#pragma once
// Widget events become toolkit callbacks: the default buttons, the focus
// callbacks, the mouse-button callback with its status text, and the
// commands of lists, toggles, buttons and multilines. The dialog window,
// the canvas and the game controls route their widgets' commands here.
// A callback may destroy its element or the whole dialog: every step looks
// its element up in the live-handle map again after a callback, and the
// widgets stay allocated until the dispatch that runs them has returned
// (windowdisposal.h). Game thread only.
#include <cstdint>

#include "iup/ihandle.h"

class GKWnd;
struct CmdData;

// The status text's length without its terminating zero.
constexpr int kKoButtonStatusLength = 17;

// A pointer coordinate truncated toward zero, clamped to 32 bits (0 for
// NaN), as the callbacks take them.
int koTruncateCoordinate(float v);

// Fills text (kKoButtonStatusLength + 1 bytes) with the letter of each set
// flag bit at its position and blanks elsewhere: "S" shift, "C" control,
// "1" to "9", "A" and "B" the buttons, "U" and "D" the wheel, "L" and "J".
void koButtonStatus(char* text, int32_t flags);

// Calls the "ACTION" of the button that the dialog's attribute (DEFAULTENTER
// or DEFAULTESC) names: 0 when there is no such button or callback or it
// answered IUP_CONTINUE, -1 when it answered IUP_IGNORE, else 1 (IUP_CLOSE
// closes the dialog first).
int koActivateDefaultButton(GKWnd* dialogWindow, const char* attribute);

// "GETFOCUS_CB"; then, unless the element is a dialog, its dialog's
// "LASTFOCUS_IUPWIN" names it.
void koGotFocus(Ihandle* element);
// how FOCUS_GAINED: koGotFocus, then the dialog window's parent window gets
// WNDCMD_PASSUP from the element's widget (to bring it into view).
// FOCUS_LOST: "KILLFOCUS_CB"(element, null).
void koFocusChanged(GKWnd* dialogWindow, Ihandle* element, int32_t how);

// "ACTION"-style list callback: callback(element, text of item index, index,
// state); 0 without a call when the index is below 1 or there is no
// callback.
int koCallListAction(Ihandle* list, Icallback callback, int index, int state);

// Mouse buttons to "BUTTON_CB": 0 without element or callback, 1 handled, 2
// when the callback closed the dialog. With takeCapture a press gives the
// widget the mouse capture (unless the callback answers IUP_CLOSE or -5) and
// a release takes it back.
int koCallButtonCb(Ihandle* element, GKWnd* widget, int32_t flags, float x, float y, int32_t mods, bool takeCapture);

// The commands of a list's widget: selection (117, 121), the drop-down's
// items switched off and on (145, 146) and row drags (168).
void koListCommand(Ihandle* list, GKWnd* widget, int32_t code, const CmdData* data);
// Clicks (128) of toggles, radio toggles and buttons, drag starts (130) and
// long presses (176).
void koToggleAction(Ihandle* element, GKWnd* widget, int32_t code);
// A multiline scrolled to its top (135) or bottom (136): "CARET_CB".
void koMultilineCommand(Ihandle* multiline, int32_t code);
// Routes a command from a child widget to its element's handler by type
// (list, toggle or button, multiline); other types take nothing.
void koElementCommand(Ihandle* element, GKWnd* widget, int32_t code, const CmdData* data);
