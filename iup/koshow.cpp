// Showing, popping up, closing and hiding dialogs.
#include "iup/koshow.h"

#include <cstring>
#include <vector>

#include "gk/runcontrol.h"
#include "gk/scene/gkobject.h"
#include "gk/widgets/dialoglists.h"
#include "gk/widgets/gdialog.h"
#include "gk/widgets/gmouse.h"
#include "gk/widgets/kovirtualscreen.h"
#include "gk/widgets/windowdisposal.h"
#include "iup/elementref.h"
#include "iup/giupdialog.h"
#include "iup/gkmenu.h"
#include "iup/icheck.h"
#include "iup/ilayout.h"
#include "iup/itable.h"
#include "iup/itypes.h"
#include "iup/iup.h"
#include "iup/koevents.h"
#include "iup/komap.h"
#include "iup/komaps.h"
#include "iup/konative.h"
#include "iup/kowalk.h"

namespace {
namespace show {

// A popup, kept by its koPopup from before its dialog is shown until it
// returns: its dialog's window (from the mapping on; null once it went),
// the loop's own leave request, which only that dialog's hiding or going
// sets (during the showing too), and what held the keyboard as the popup
// opened, which gets it back at the popup's end.
struct RunningPopup {
  GKWnd* window = nullptr;
  LoopLeave leave;
  CmdTargetRef focusBefore;
};

// What showing keeps between calls: the nesting of IupShowXY, the popup
// loop and the popups whose loops run, innermost last.
struct ShowState {
  int showCount = 0;
  bool nested = false;
  KoPopupLoop loop = nullptr;
  std::vector<RunningPopup*> popups;
};

ShowState& State() {
  static ShowState state;
  return state;
}

bool ShownWithParents(GKWnd* w) { return w->IsShown() && (!w->parent || GKObject::IsShownWithParents(w->parent)); }

// The popup's record on the list of running popups for as long as it
// lives, innermost last: a popup opened from a callback of its showing or
// of its loop returns before it. Its dialog is modal only while the popup
// runs: shown again later (a control list shows its rows itself), it must
// not take the pointer's input from everything else.
class Running {
 public:
  explicit Running(RunningPopup& popup) : m_popup(popup) { State().popups.push_back(&popup); }
  ~Running() {
    State().popups.pop_back();
    if (GKWnd* window = m_popup.window) window->SetFlags(window->flags & ~static_cast<uint32_t>(KODLG_MODAL));
  }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

 private:
  RunningPopup& m_popup;
};

bool Inside(const GKWnd* window, const CmdTarget* target) {
  const auto* w = dynamic_cast<const GKWnd*>(target);
  return w && window && window->Contains(w);
}

// What held the keyboard as the popup running for the window opened, when
// it can have it back now; what held it as an enclosing popup opened
// instead when that one has ended too (its dialog went while this one
// waited) and what this one's opener was went with it; null when nothing
// is left to give it back to, and the toolkit's own hand-on holds.
CmdTarget* FocusBack(const GKWnd* window) {
  const std::vector<RunningPopup*>& popups = State().popups;
  size_t at = popups.size();
  while (at > 0 && popups[at - 1]->window != window) --at;
  if (!window || at == 0) return nullptr;
  for (;;) {
    CmdTarget* before = popups[at - 1]->focusBefore.get();
    if (before && koFocusCanGoBack(before) && !Inside(window, before)) return before;
    if (--at == 0) return nullptr;
    GKWnd* outer = popups[at - 1]->window;
    if (outer && ShownWithParents(outer)) return nullptr;
  }
}

// A modal popup's first press is its own: a capture held outside its
// dialog (the press that opened it, a drag's source) is let go.
void TakeCapture(const GKWnd* window) {
  if (CaptureTarget && !Inside(window, CaptureTarget)) CaptureTarget->ReleaseCapture();
}

bool Listed(GDialog* dialog) {
  for (GDialog* d : DialogList)
    if (d == dialog) return true;
  return false;
}

// A top-level dialog window not yet listed joins the list.
void ListDialog(GKWnd* window, bool onTop) {
  auto* dialog = dynamic_cast<GDialog*>(window);
  if (dialog && !dialog->parent && !Listed(dialog)) AddDialog(dialog, onTop ? 1 : 0);
}

// The native VISIBLE setter with the element marked as being shown here.
void ApplyVisible(Ihandle* e) {
  iupTableSet(e->env, "IUPWIN_SHOWING", const_cast<char*>("YES"), IUP_STORE_POINTER);
  const ElementRef shown(e);
  koSetAttribute(e, "VISIBLE", "YES");
  // The focus callbacks of the showing may have destroyed it.
  if (shown) iupTableRemove(e->env, "IUPWIN_SHOWING");
}

// A held SHOW_CB's answer: a close closes the dialog shown meanwhile.
void CloseWhenAsked(Ihandle* e, int result) {
  if (result == IUP_CLOSE && e->native) koCloseDialog(e->native);
}

}  // namespace show
}  // namespace

void koResolvePosition(int* x, int* y, int width, int height) {
  const int screenW = koGetVirtualScreenWidth();
  const int screenH = koGetVirtualScreenHeight();
  float cursor[2] = {0, 0};
  if (g_mouse_cursor) g_mouse_cursor->GetPosition(&cursor[0], &cursor[1]);
  // Sizes may lie anywhere in the integer range: the places are worked out
  // in 64 bits.
  auto resolve = [](int* v, int screen, int size, float pointer) {
    switch (*v) {
      case -1:
      case -4:
        *v = iupClampSize((int64_t{screen} - size) / 2);
        break;
      case -2:
        *v = 0;
        break;
      case -3:
        *v = iupClampSize(int64_t{screen} - size);
        break;
      case -5:
        *v = koTruncateCoordinate(pointer);
        break;
      default:
        break;
    }
  };
  resolve(x, screenW, width, cursor[0]);
  resolve(y, screenH, height, cursor[1]);
}

namespace {
namespace show {

// koShowDialog; mapped, when given, is set to the window as soon as the
// element has one, before any callback of the showing runs.
int ShowDialog(Ihandle* e, int x, int y, bool* wasShown, GKWnd** mapped) {
  *wasShown = false;
  if (!IUP_CHECK("ko", e != nullptr)) return 1;
  const bool hadWidget = e->native != nullptr;
  const ElementRef self(e);
  IupMap(e);
  // Its MAP_CB (or a parent dialog's) may have destroyed it.
  if (!self) return 1;
  GKWnd* w = e->native;
  if (!w) return 1;
  if (mapped) *mapped = w;
  *wasShown = show::ShownWithParents(w);
  if (hadWidget) {
    {
      // What the layout raises (the end of a hover over a widget it moves)
      // runs once it is done, and may destroy the dialog.
      const KoWalk walk;
      iupComputeLayout(e);
      koResizeObjects(e);
    }
    if (!self || e->native != w) return 1;
  }
  if (e->type != DIALOG_) return 0;
  const char* full = IupGetAttribute(e, "FULLSCREEN");
  if (full && std::strcmp(full, "YES") == 0) {
    w->SetPosition(0, 0);
  } else {
    const int width = iupClampSize(int64_t{e->currentw} + koGetDialogBorderWidth(e));
    const int height = iupClampSize(int64_t{e->currenth} + koGetDialogBorderHeight(e));
    const char* centred = IupGetAttribute(e, "CENTERED");
    if (centred && std::strcmp(centred, "YES") == 0) x = y = -1;
    koResolvePosition(&x, &y, width, height);
    w->SetPosition(static_cast<float>(x), static_cast<float>(y));
  }
  w->SetFlags(w->flags & ~static_cast<uint32_t>(KODLG_MODAL));
  auto* dialog = dynamic_cast<GDialog*>(w);
  if (!dialog) return 0;
  // Focus callbacks run as the focus moves: they may destroy the dialog.
  const WindowDispatchScope scope;
  dialog->Activate();
  if (!self || e->native != w) return 1;
  if (Icallback cb = koGetCallback(e, "SHOW_CB")) {
    const Ivalue state[] = {Ivalue::Int(0)};
    // Shown in the middle of one of the toolkit's walks, the dialog hears of
    // it once the walk is over; a close then closes it.
    if (koHoldCallback(e, "SHOW_CB", state, CloseWhenAsked)) return 0;
    if (cb(e, std::span<const Ivalue>(state, 1)) == IUP_CLOSE) {
      // The callback may have destroyed the dialog.
      if (self && e->native == w) dialog->Deactivate();
      return 1;
    }
  }
  return 0;
}

}  // namespace show
}  // namespace

int koShowDialog(Ihandle* e, int x, int y, bool* wasShown) { return show::ShowDialog(e, x, y, wasShown, nullptr); }

int IupShowXY(Ihandle* e, int x, int y) {
  if (!IUP_CHECK("ko", e != nullptr)) return 1;
  show::ShowState& s = show::State();
  ++s.showCount;
  s.nested = s.showCount > 1;
  bool wasShown = false;
  const WindowDispatchScope scope;
  const ElementRef self(e);
  const int result = koShowDialog(e, x, y, &wasShown);
  if (result != 1 && self && e->type == DIALOG_ && !wasShown && e->native) {
    const char* order = IupGetAttribute(e, "sortOrder");
    show::ListDialog(e->native, !(order && std::strcmp(order, "BOTTOM") == 0));
    show::ApplyVisible(e);
  }
  --s.showCount;
  if (s.nested)
    if (GDialog* top = GetTopDialog()) top->SetFocus();
  return result;
}

int IupShow(Ihandle* e) {
  if (!IUP_CHECK("ko", e != nullptr)) return 1;
  if (!e->native) return IupShowXY(e, -4, -4);
  return IupShowXY(e, IupGetInt(e, "X"), IupGetInt(e, "Y"));
}

KoPopupLoop koSetPopupLoop(KoPopupLoop loop) {
  KoPopupLoop before = show::State().loop;
  show::State().loop = loop;
  return before;
}

int koPopup(Ihandle* e, int x, int y) {
  if (!e) return 1;
  show::ShowState& s = show::State();
  // The popup's record exists before its dialog is shown: a hide or a
  // destroy from any callback of the showing (SHOW_CB, the focus
  // callbacks) reaches it, and the popup returns at once.
  show::RunningPopup popup;
  popup.focusBefore = FocusTarget;
  const show::Running running(popup);
  {
    // The loop below runs dispatches of its own; only the showing waits.
    const WindowDispatchScope scope;
    bool wasShown = false;
    const ElementRef self(e);
    if (show::ShowDialog(e, x, y, &wasShown, &popup.window) == 1 || wasShown) return 1;
    // Only a dialog's hiding ends the loop: anything else would never let go.
    if (!self || e->type != DIALOG_ || !e->native) return 1;
    // Hidden by a callback of its showing: there is nothing to wait for.
    if (popup.leave.requested) return 0;
    GKWnd* window = e->native;
    // Without a loop the popup returns at once, and the dialog stays an
    // ordinary one: it must not take all the pointer's input then.
    if (s.loop) window->SetFlags(window->flags | KODLG_MODAL);
    show::ListDialog(window, true);
    show::ApplyVisible(e);
    if (!self || e->native != window) return 1;
    if (!s.loop || popup.leave.requested) return 0;
    show::TakeCapture(window);
  }
  // The loop's turns free what they dispose of, as the game's own loop
  // does; what the frames outside (this call's caller among them) may
  // still run waits for them.
  const NestedLoopScope turns;
  s.loop(&popup.leave);
  return 0;
}

void koPopupDialogHidden(GKWnd* window) {
  for (show::RunningPopup* p : show::State().popups)
    if (p->window == window) p->leave.requested = true;
}

void koPopupWindowGone(GKWnd* widget) {
  for (show::RunningPopup* p : show::State().popups) {
    if (p->window != widget) continue;
    p->window = nullptr;
    p->leave.requested = true;
  }
}

int koPopupMenu(Ihandle* m, int /*x*/, int /*y*/) {
  if (!m || m->type != MENU_) return 1;
  // The focus leaving its holder runs callbacks, which may destroy the
  // menu: its widget stays allocated until the popup is done with it.
  const WindowDispatchScope scope;
  if (!m->native) koCreateMenu(m);
  GKWnd* menu = m->native;
  if (!menu) return 1;
  float cx = 0, cy = 0;
  if (g_mouse_cursor) g_mouse_cursor->GetPosition(&cx, &cy);
  menu->SetPosition(cx, cy);
  menu->SetCapture();
  menu->Show(true);
  AddOverlayWindow(menu);
  menu->SetFocus();
  return 0;
}

void koCloseDialog(GKWnd* widget) {
  Ihandle* e = koElementOfTarget(widget);
  if (!e) return;
  Ihandle* dialog = e->type == DIALOG_ ? e : IupGetDialog(e);
  auto* window = dialog ? dynamic_cast<GDialog*>(dialog->native) : nullptr;
  if (!window || !show::ShownWithParents(window)) return;
  // The focus leaving it runs callbacks, which may destroy it.
  const WindowDispatchScope scope;
  window->Deactivate();
  // A popup's end gives the keyboard back to what held it before the popup
  // opened; any other dialog's hide hands it on to the topmost dialog.
  RemoveDialog(window, 1, show::FocusBack(window));
}

CmdTarget* koPopupFocusBack(const GKWnd* window) { return show::FocusBack(window); }

bool koFocusCanGoBack(const CmdTarget* target) {
  const auto* window = dynamic_cast<const GKWnd*>(target);
  return target && (!window || (window->IsEnabled() && GKObject::IsShownWithParents(window)));
}

int koHide(Ihandle* e) {
  if (!e || !e->native) return 1;
  if (e->type == DIALOG_)
    koCloseDialog(e->native);
  else
    IupSetAttribute(e, "VISIBLE", "NO");
  return 0;
}
