#pragma once
// The keyboard focus and the mouse capture among the toolkit's elements,
// the search for the next element that can take the focus, and scrolling a
// dialog so that an element lies in a visible band. Game thread only.
#include "iup/ihandle.h"

// Of a focusable type (button, canvas, list, text, multiline, toggle, the
// matrix class), mapped, and neither ACTIVE nor VISIBLE is NO.
bool koCanFocus(Ihandle* element);
// The first element at or below the element that can take the focus.
Ihandle* koFirstFocusable(Ihandle* element);
// The next one after the element in tree order, wrapping within its dialog.
Ihandle* koNextFocusable(Ihandle* element);
// The element takes the focus and the former holder's element is answered;
// one that cannot take it hands the focus on to the next that can, and null
// is answered.
Ihandle* koSetFocus(Ihandle* element);
// A mapped element's widget takes the mouse capture; null or an unmapped
// one releases it. The element that held it before, or null.
Ihandle* koSetCapture(Ihandle* element);
// Moves the element's root window vertically so that its widget lies in the
// band from top to bottom (virtual-screen coordinates): 0; 1 for a null or
// unmapped element.
int koScrollIntoView(Ihandle* element, int top, int bottom);
// The root window position the last koScrollIntoView saved; false before
// any.
bool koSavedScrollPosition(float* x, float* y);
