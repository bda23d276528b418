#pragma once
// The toolkit's ready-made modal dialogs: a list selection, a message with
// up to three buttons, a form of labelled text fields and a text editor.
// Each is built of ordinary elements, shown with the native popup and
// destroyed before it returns; its buttons are reachable by handle name
// while it is up. The OK and Cancel buttons read "Confirma" and "Cancela"
// unless the toolkit's language is "ENGLISH". Game thread only.
#include <cstddef>
#include <span>

#include "iup/icallback.h"
#include "iup/ihandle.h"

// The largest number of items a list dialog shows.
constexpr int kListDialogMaxItems = 999;

// type 1: single selection; the 0-based item chosen by OK or a double
// click, -1 for Cancel. type 2: multiple selection; marks (count ints,
// nonzero = selected, may be null) give the starting selection and receive
// the final one; the dialog's STATUS (1 OK, -1 Cancel). Items past 999 are
// not shown; a null item leaves its row empty. columns and lines size the
// list (in characters and rows).
int IupListDialog(int type, const char* title, int count, const char* const* items, int initial, int columns,
                  int lines, int* marks);
// A message with button 1 and the optional buttons 2 and 3: the number of
// the button that closed it, 0 when button 1 is null. Enter presses button
// 1, Escape the last button given.
int IupAlarm(const char* title, const char* message, const char* button1, const char* button2,
             const char* button3);
// A form of count labelled text fields (maximum lengths, widths in
// characters): 1 for OK, -1 for Cancel, -2 when the field table could not
// be allocated. Either way each values[i] then points at a new malloc'ed
// copy of the field's final text (the caller frees it; the former pointer
// is not freed here).
int iupDataEntry(int count, const int* maxLengths, const int* columns, const char* title, const char* const* labels,
                 char** values);
// A multiline editor of the text in buffer (size bytes, zero-terminated):
// 1 for OK, with the edited text copied back (cut to size - 1 bytes), or -1
// for Cancel, the buffer untouched.
int IupGetText(const char* title, char* buffer, size_t size);

// The Cancel button's callback: STATUS "-1" on its dialog, then IUP_CLOSE.
int iupCbCancel(Ihandle* button, std::span<const Ivalue> args);
// The list dialog's list action (text, item, state): a selection sets the
// dialog's "_LIST_NUMBER" to item - 1; the same item again within 500 ms of
// the tick clock closes the dialog.
int iupCbList(Ihandle* list, std::span<const Ivalue> args);
// An alarm button: its "_BUTTON_NUMBER" to its dialog, then IUP_CLOSE.
int iupCbAlarmButton(Ihandle* button, std::span<const Ivalue> args);
