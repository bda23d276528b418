#pragma once
// The native setters with state of their own: VALUE (edit texts, toggles
// with their radio's exclusivity, a radio's switched-on toggle, menu check
// marks, list selections, a zbox's visible layer with its optional slide),
// VISIBLE (showing and hiding widgets and subtrees, mapping on first show,
// a dialog's focus), ACTIVE, the refilling of control lists and the rows of
// lists set by number. Game thread only.
#include "iup/ihandle.h"

// The most rows a text list or drop-down takes by number: the list box's
// commands carry a row in 16 bits, and a list this long is far past any a
// player reads. A higher number is refused with a log line, where filling
// the rows before it would take the memory of millions of rows.
inline constexpr int kKoMaxListRows = 65535;

void koSetValue(Ihandle* element, const char* value);
void koSetVisible(Ihandle* element, const char* value);
void koSetActive(Ihandle* element, const char* value);
// A mapped control list deletes its rows and refills them from its children.
void koRepopulateList(Ihandle* element, const char* value);
// Row number (from 1) of a mapped list takes the text; null removes it and
// the rows after it. Rows between the last and the number are added blank.
void koSetListRow(Ihandle* element, int number, const char* value);
