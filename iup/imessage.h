#pragma once
// The message box: a modal dialog with lines of text and an "Ok" button.
#include <span>

#include "iup/icallback.h"
#include "iup/ihandle.h"

// Shows a modal box with one label per line of the text (none for a
// trailing newline) and an "Ok" button; returns when it closes. Null title
// or text count as empty. The button is named "IupMessageOkButton" while
// the box is up.
void IupMessage(const char* title, const char* text);
// The "Ok" button's callback ("iup_cb_ok"): STATUS "1" on the button's
// dialog, then -3, which closes that dialog.
int iupMessageOk(Ihandle* button, std::span<const Ivalue> args);
