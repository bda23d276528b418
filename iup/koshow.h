#pragma once
// Showing dialogs on the virtual screen: at coordinates or placement codes,
// modal popups that run a nested main loop, popup menus at the cursor,
// closing and hiding. Game thread only.
#include "gk/runcontrol.h"
#include "iup/ihandle.h"

class CmdTarget;
class GKWnd;

// Placement codes for x and y: -1 and -4 centre, -2 the left or top edge,
// -3 the right or bottom edge, -5 the software cursor; other values stand.
void koResolvePosition(int* x, int* y, int width, int height);

// Maps, lays out, places and activates a dialog (a non-dialog is only
// mapped and laid out); wasShown tells whether it was shown before. 1 when
// its SHOW_CB closed it again, else 0.
int koShowDialog(Ihandle* element, int x, int y, bool* wasShown);
// Shows the element at (x, y) and lists a newly shown dialog. 1 when its
// SHOW_CB closed it again (or for a null element), else 0.
int IupShowXY(Ihandle* element, int x, int y);
// A first show centres; later ones use the element's X and Y.
int IupShow(Ihandle* element);

// The nested main loop of a modal popup: it returns once the leave request
// it is given is set (or the session stops). The shell installs its main
// loop; without one a popup returns at once.
using KoPopupLoop = void (*)(const LoopLeave* leave);
// Installs the loop (null for none); returns the one before.
KoPopupLoop koSetPopupLoop(KoPopupLoop loop);
// Shows the dialog modal and runs the nested loop until that dialog hides or
// goes away (a popup opened meanwhile returns first): 0. 1 without a loop run: a null element, a non-dialog, a
// dialog already shown or closed again by its SHOW_CB. A hide from a callback
// of the showing (SHOW_CB, the focus callbacks) ends the popup at once (0).
// While the loop runs the dialog is modal and no capture outside it holds
// the pointer; at its end the keyboard goes back to what held it as the
// popup opened.
int koPopup(Ihandle* element, int x, int y);
// Opens the menu at the software cursor (x and y are not used), with the
// capture and the focus: 0; 1 when it is no menu or makes no widget.
int koPopupMenu(Ihandle* menu, int x, int y);
// Hides the shown dialog holding the widget's element and unlists it.
void koCloseDialog(GKWnd* widget);
// A dialog is closed, any other element made invisible: 0; 1 for a null or
// unmapped element.
int koHide(Ihandle* element);
// A dialog's window hiding: a popup running for it ends its loop once the
// loops opened inside it have returned. No other popup's loop ends.
void koPopupDialogHidden(GKWnd* window);
// A widget going away: a popup running for it ends its loop, in the same
// way.
void koPopupWindowGone(GKWnd* widget);
// Where the keyboard goes back to as the popup running for the window ends:
// what held it as the popup opened (or, when that went with an enclosing
// popup that has ended too, what held it as that one opened); null when
// there is none to give it back to (the toolkit's own hand-on holds).
CmdTarget* koPopupFocusBack(const GKWnd* window);
// Whether the target can take the keyboard back: a window only while it is
// shown with its parents and enabled.
bool koFocusCanGoBack(const CmdTarget* target);
