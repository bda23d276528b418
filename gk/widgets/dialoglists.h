#pragma once
// The dialog z-order and the overlay windows, the pointer dispatch to them,
// and their drawing. DialogList runs from the bottom (front) to the top
// (end); OverlayList is drawn after every dialog and never hit. Game thread
// only.
#include <cstdint>
#include <vector>

class CmdTarget;
class GDialog;
class GKGL;
class GKWnd;

extern std::vector<GDialog*> DialogList;
extern std::vector<GKWnd*> OverlayList;
// The dialog that last took a dispatched mouse move, or null.
extern GDialog* MouseDialog;

// Start and end of the session's user interface: both lists empty.
void CreateDialogLists();
void DestroyDialogLists();

// raise 1: directly below the lowest stay-on-top dialog (at the top when
// there is none, or when the dialog is stay-on-top itself); raise 0: at the
// bottom. No duplicate check: callers unlist first.
void AddDialog(GDialog* dialog, int raise);
void UnlistDialog(GDialog* dialog);
// Unlists it; with refocus, a focus inside it goes to handTo when one is
// given and still there once the holder has heard it lost the focus, else
// to the topmost shown, enabled dialog left, and MouseDialog lets go of it.
void RemoveDialog(GDialog* dialog, int refocus, CmdTarget* handTo = nullptr);
GDialog* GetTopDialog();
void AddOverlayWindow(GKWnd* window);
void RemoveOverlayWindow(GKWnd* window);
// The deepest window under the point in the topmost dialog containing it.
// A plain search that calls out to nothing (hit tests and each dialog's own
// 3-D mode), so nothing can be disposed of while it runs and it opens no
// frame; a caller that goes on to call out with the answer does so inside a
// frame of its own (the drag's motion runs inside the pointer move's or the
// script call's).
GKWnd* FindWindowAtPoint(float x, float y);
void EndAllHovers();

// Every dialog inside the virtual screen, bottom to top, then the overlay
// windows; the number of listed dialogs.
int32_t DrawDialogs(GKGL* gl);

// ---- Bookkeeping of the window classes.
// Every live dialog, listed or not.
void RegisterDialog(GDialog* dialog);
void UnregisterDialog(GDialog* dialog);
// Whether some dialog names the window as its hovered window.
bool DialogHovers(const GKWnd* window);
// Erases a dying window from every dialog and list.
void ForgetWindow(GKWnd* window);
// A window about to go, with the windows inside it, stops being any
// dialog's hovered window and the capture holder, without a word to any of
// them: what they would tell may already be half gone, and a handler run
// from a teardown could destroy what is being destroyed. The focus goes
// with its holder's own teardown.
void ReleaseInputInside(const GKWnd* window);
