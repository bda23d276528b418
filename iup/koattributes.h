#pragma once
// The engine native table's attribute vocabulary: what reading an attribute
// of a built-in element answers from its widget, what setting one changes on
// the widget, and the boolean reader the setters share. Game thread only.
#include "iup/ihandle.h"

// The widget's answer for the attribute (names matched without regard to
// case); null when the name has no getter or the getter has no answer, and
// for a null element or name.
char* koEngineGetAttribute(Ihandle* element, const char* name);
// The attribute's native default; null when it has none.
char* koEngineGetDefaultAttribute(Ihandle* element, const char* name);
// Forwards a change of the attribute (exact name) to the element's widget;
// a decimal name sets a list row; FONT is pushed down to every descendant
// without a FONT of its own.
void koEngineSetAttribute(Ihandle* element, const char* name, const char* value);
// 1 for "YES" or "ON", 0 for "NO" or "OFF" (case ignored), -1 for null or
// any other text.
int koParseBoolean(const char* text);
