/*
 * Keeps dialogs in z-order and routes pointer input and drawing along that order. Input walks
 * DialogList from its end, so the topmost dialog is asked first and a modal one ends the walk;
 * drawing starts at the front, so higher dialogs cover lower ones. A separate list of live
 * dialogs, filled by the GDialog constructor and emptied by its destructor, lets a dying window be
 * forgotten even by dialogs that are not listed. MouseDialog carries over from one move to the
 * next, so the dialog the pointer has left can end its hover. Functions here that run window
 * handlers open a WindowDispatchScope first.
 */
#include "gk/widgets/dialoglists.h"

#include <algorithm>

#include "gk/widgets/gdialog.h"
#include "gk/widgets/uidispatch.h"
#include "gk/widgets/virtualscreen.h"
#include "gk/widgets/windowdisposal.h"
#include "include/gkgl.h"

std::vector<GDialog*> DialogList;
std::vector<GKWnd*> OverlayList;
GDialog* MouseDialog = nullptr;

namespace {

// Built on first use, so registration does not depend on the order in which globals are
// constructed.
std::vector<GDialog*>& LiveDialogs() {
  static std::vector<GDialog*> live;
  return live;
}

// Removes every occurrence, so a dialog listed twice goes completely; an item that is not in the
// list changes nothing.
template <typename T>
void EraseAll(std::vector<T*>& list, const void* item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

// The pointer walks test modality apart from this, so a listed modal dialog stops them even while
// it is disabled or hidden.
bool Considered(GDialog* dialog) { return dialog->IsEnabled() && GKObject::IsShownWithParents(dialog); }
bool IsModal(const GDialog* dialog) { return (dialog->flags & WNDFLAG_MODAL) != 0; }

}  // namespace

void CreateDialogLists() {
  DialogList.clear();
  OverlayList.clear();
  MouseDialog = nullptr;
}

void DestroyDialogLists() {
  DialogList.clear();
  DialogList.shrink_to_fit();
  OverlayList.clear();
  OverlayList.shrink_to_fit();
  MouseDialog = nullptr;
}

void AddDialog(GDialog* dialog, int raise) {
  if (!dialog) return;
  if (!raise) {
    DialogList.insert(DialogList.begin(), dialog);
    return;
  }
  auto at = DialogList.end();
  // With A, B and stay-on-top S listed, raising a plain C gives A, B, C, S, while raising a
  // stay-on-top T gives A, B, S, T.
  if (!(dialog->flags & WNDFLAG_STAYONTOP)) {
    at = std::find_if(DialogList.begin(), DialogList.end(),
                      [](const GDialog* d) { return (d->flags & WNDFLAG_STAYONTOP) != 0; });
  }
  DialogList.insert(at, dialog);
}

void UnlistDialog(GDialog* dialog) {
  if (dialog) EraseAll(DialogList, dialog);
}

void RemoveDialog(GDialog* dialog, int refocus, CmdTarget* handTo) {
  if (!dialog) return;
  // Unlisted before the focus moves, otherwise GetTopDialog could hand the focus straight back to
  // this dialog.
  UnlistDialog(dialog);
  if (!refocus) return;
  // The focus handlers may end the dialog, the holder or the one the focus
  // is handed to.
  const WindowDispatchScope scope;
  CmdTargetRef to;
  to = handTo;
  auto* holder = dynamic_cast<GKWnd*>(FocusTarget);
  if (holder && dialog->Contains(holder)) {
    holder->OnKillFocus();
    CmdData data;
    data.words[0] = FOCUS_LOST;
    holder->SendToOwner(WNDCMD_FOCUS, data);
    // Cleared only after the holder and its owner have been told; it stays null when there is
    // neither a handTo nor another dialog to take the focus.
    FocusTarget = nullptr;
    if (to)
      to->SetFocus();
    else if (GDialog* top = GetTopDialog())
      top->SetFocus();
  }
  if (MouseDialog == dialog) MouseDialog = nullptr;
}

GDialog* GetTopDialog() {
  for (auto it = DialogList.rbegin(); it != DialogList.rend(); ++it) {
    if (Considered(*it)) return *it;
  }
  return nullptr;
}

void AddOverlayWindow(GKWnd* window) {
  if (window) OverlayList.push_back(window);
}

void RemoveOverlayWindow(GKWnd* window) {
  if (window) EraseAll(OverlayList, window);
}

namespace {

bool Placed3D(GDialog* dialog) {
  int32_t placed = 0;
  dialog->GetProperty(WNDPROP_PLACED3D, &placed);
  return placed != 0;
}

}  // namespace

GKWnd* FindWindowAtPoint(float x, float y) {
  // The test comes before the decrement, so three dialogs are visited as 2, 1, 0 and the unsigned
  // index never wraps inside the body.
  for (size_t i = DialogList.size(); i-- > 0;) {
    GDialog* dialog = DialogList[i];
    if (Considered(dialog) && !Placed3D(dialog) && dialog->HitTest(x, y)) return dialog->FindWindowAt(x, y);
    if (IsModal(dialog)) return nullptr;
  }
  return nullptr;
}

void EndAllHovers() {
  // A dispatch of its own: a leave's handlers may end any dialog. By index:
  // a leave command may change the list.
  const WindowDispatchScope scope;
  for (size_t i = 0; i < DialogList.size(); ++i) DialogList[i]->EndHover();
  // MouseDialog may no longer be listed, so it is told separately; if the loop already reached it,
  // EndHover normally finds nothing hovered.
  if (MouseDialog) MouseDialog->EndHover();
}

int DispatchMouseMove(float x, float y, int32_t mods) {
  const WindowDispatchScope scope;
  for (size_t i = DialogList.size(); i-- > 0;) {
    GDialog* dialog = DialogList[i];
    if (Considered(dialog)) {
      // A modal dialog takes moves outside its bounds as well, which lets it drop its own hover. A
      // dialog placed in 3-D is passed over in either case.
      const bool passed = (!dialog->HitTest(x, y) && !IsModal(dialog)) || Placed3D(dialog);
      if (!passed) {
        if (dialog != MouseDialog) {
          // The old dialog's leave runs before the new dialog's enter, so two dialogs do not show
          // a hover together.
          if (MouseDialog) MouseDialog->EndHover();
          MouseDialog = dialog;
        }
        return dialog->HandleMouseMove(x, y, mods);
      }
    }
    if (IsModal(dialog)) return 0;
  }
  return 0;
}

int DispatchMouseButton(int32_t code, float x, float y, int32_t mods) {
  const WindowDispatchScope scope;
  // The middle button pastes into a focused edit, wherever the pointer is.
  if (code & MOUSE_MIDDLE) {
    auto* focus = dynamic_cast<GKWnd*>(FocusTarget);
    // Only the press pastes; the release answers 0, and neither one goes on to the dialogs.
    if (focus && focus->kind == WNDKIND_EDIT) return (code & MOUSE_PRESSED) ? focus->HandleChar(22) : 0;
  }
  for (size_t i = DialogList.size(); i-- > 0;) {
    GDialog* dialog = DialogList[i];
    if (Considered(dialog) && dialog->HitTest(x, y) && !Placed3D(dialog)) {
      // Only a dialog without a parent is raised by a click. It is unlisted first because
      // AddDialog would otherwise list it twice, and the index is not used again after the
      // reorder.
      if (!dialog->parent) {
        UnlistDialog(dialog);
        AddDialog(dialog, 1);
      }
      return dialog->RouteMouseButton(code, x, y, mods);
    }
    if (IsModal(dialog)) {
      // The modal dialog hears of the press outside it; the scripts' own
      // handler runs as well.
      dialog->HandleMouseButton(code, x, y, mods);
      return 0;
    }
  }
  return 0;
}

int32_t DrawDialogs(GKGL* gl) {
  // A canvas's drawing callback may destroy dialogs the copies below name.
  const WindowDispatchScope scope;
  const VirtualScreenSize screen = CurrentVirtualScreen();
  // A copy: drawing must not see the lists change under it.
  const std::vector<GDialog*> dialogs = DialogList;
  for (GDialog* dialog : dialogs) {
    // Only dialogs starting at or past the right or bottom edge are skipped; they still count in
    // the result.
    if (dialog->x < static_cast<float>(screen.width) && dialog->y < static_cast<float>(screen.height))
      dialog->Draw(gl);
  }
  const std::vector<GKWnd*> overlays = OverlayList;
  for (GKWnd* window : overlays) window->Draw(gl);
  return static_cast<int32_t>(dialogs.size());
}

void RegisterDialog(GDialog* dialog) { LiveDialogs().push_back(dialog); }

void UnregisterDialog(GDialog* dialog) {
  EraseAll(LiveDialogs(), dialog);
  EraseAll(DialogList, dialog);
  if (MouseDialog == dialog) MouseDialog = nullptr;
}

bool DialogHovers(const GKWnd* window) {
  for (const GDialog* dialog : LiveDialogs()) {
    if (dialog->hovered == window) return true;
  }
  return false;
}

void ForgetWindow(GKWnd* window) {
  for (GDialog* dialog : LiveDialogs()) dialog->Forget(window);
  EraseAll(OverlayList, window);
}

void ReleaseInputInside(const GKWnd* window) {
  if (!window) return;
  for (GDialog* dialog : LiveDialogs())
    if (dialog->hovered && window->Contains(dialog->hovered)) dialog->hovered = nullptr;
  // A capture holder that is not a window makes the cast null and keeps the capture.
  const auto* holder = dynamic_cast<const GKWnd*>(CaptureTarget);
  if (holder && window->Contains(holder)) CaptureTarget = nullptr;
}
