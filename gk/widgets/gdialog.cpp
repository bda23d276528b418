/*
 * Gives a dialog its showing and hiding, its hover tracking and its keyboard focus movement.
 * Pointer events go to the deepest window under the pointer, with the hovered window remembered
 * between moves. Tab keys walk the whole window tree through FirstTabStop and LastTabStop, whereas
 * arrow keys move among the dialog's direct children and respect their groups. HandleKey tries
 * navigation first, then hotkeys, then the base class. The dialog keeps plain pointers to windows,
 * so a window that dies must be dropped through Forget.
 */
#include "gk/widgets/gdialog.h"

#include <vector>

#include "gk/widgets/dialoglists.h"
#include "gk/widgets/gmouse.h"
#include "gk/widgets/virtualscreen.h"
#include "gk/widgets/windowdisposal.h"
#include "include/gkgl.h"

namespace {

bool QualifiesAsTabStop(const GKWnd* w) {
  return (w->flags & WNDFLAG_TABSTOP) && w->IsEnabled() && GKObject::IsShownWithParents(w);
}

GKWnd* RootOf(GKWnd* w) {
  while (w->parent) w = w->parent;
  return w;
}

// Kinds the arrow keys step over unless they head a group.
bool IsSkipKind(const GKWnd* w) {
  switch (w->kind) {
    case WNDKIND_TEXT:
    case WNDKIND_3DVIEW:
    case WNDKIND_ICON:
    case WNDKIND_LABEL:
    case WNDKIND_SEGMENTED:
      return true;
    default:
      return false;
  }
}

bool HeadsGroup(const GKWnd* w) { return (w->flags & WNDFLAG_GROUP) != 0; }

bool IsTabStopKey(int32_t key) {
  switch (key) {
    case KEY_TAB:
    case KEY_PAD_L1:
    case KEY_PAD_R1:
    case KEY_SHOULDERLEFT:
    case KEY_SHOULDERRIGHT:
    case KEY_PAD_UP:
    case KEY_PAD_DOWN:
    case KEY_PAD_LEFT:
    case KEY_PAD_RIGHT:
      return true;
    default:
      return false;
  }
}

// Tab turns back only when mods is negative, that is, when its top bit is set; the shoulder and
// D-pad keys carry their direction in the key itself.
bool StepsBackwards(int32_t key, int32_t mods) {
  return mods < 0 || key == KEY_SHOULDERLEFT || key == KEY_PAD_UP || key == KEY_PAD_LEFT || key == KEY_PAD_L1;
}

// Relies on the four arrow codes lying together between KEY_LEFT and KEY_DOWN.
bool IsArrowKey(int32_t key) { return key >= KEY_LEFT && key <= KEY_DOWN; }

}  // namespace

// Tests a window before its children, while LastTabStop tests the children first, so the two
// orders mirror each other: a window A holding B and C is walked A, B, C forwards and C, B, A
// backwards. An atomic window can be a stop itself.
GKWnd* FirstTabStop(GKWnd* window) {
  for (GKWnd* w = window; w; w = w->nextSibling) {
    if (QualifiesAsTabStop(w)) return w;
    if (!w->atomic) {
      if (GKWnd* inside = FirstTabStop(w->firstChild)) return inside;
    }
  }
  return nullptr;
}

GKWnd* LastTabStop(GKWnd* window) {
  for (GKWnd* w = window; w; w = w->prevSibling) {
    if (!w->atomic) {
      if (GKWnd* inside = LastTabStop(w->lastChild)) return inside;
    }
    if (QualifiesAsTabStop(w)) return w;
  }
  return nullptr;
}

GDialog::GDialog(CmdTarget* dialogOwner, GKWnd* parentWindow)
    : GKWnd(dialogOwner, parentWindow, WNDKIND_DIALOG, WNDFLAG_SHOWN) {
  // Cleared directly in the flags, so the dialog starts hidden without going through Show.
  flags &= ~static_cast<uint32_t>(WNDFLAG_SHOWN);
  RegisterDialog(this);
}

GDialog::~GDialog() {
  // Done while the windows inside are still there, since the release has to tell which hovered or
  // capturing window lies within this dialog.
  ReleaseInputInside(this);
  UnregisterDialog(this);
  if (parent) parent->RemoveChild(this);
  // Taken out first: each disposal forgets its window in this dialog too.
  std::set<GKWnd*> owned;
  owned.swap(ownedWindows);
  // Without this, a dialog that owns itself would be disposed of again from its own destructor.
  owned.erase(this);
  for (GKWnd* window : owned) DisposeWindow(window);
  hotkeys.clear();
}

void GDialog::Forget(GKWnd* window) {
  RemoveHotkeysOf(window);
  ownedWindows.erase(window);
  if (savedFocus == window) savedFocus = nullptr;
  if (hovered == window) hovered = nullptr;
}

void GDialog::RemoveHotkeysOf(GKWnd* window) {
  // One window may sit under several keys, so the whole map is searched; erase supplies the next
  // iterator because the erased one is no longer valid.
  for (auto it = hotkeys.begin(); it != hotkeys.end();) {
    if (it->second == window)
      it = hotkeys.erase(it);
    else
      ++it;
  }
}

// ---- Showing and hiding.

void GDialog::Activate() {
  if (IsEnabled()) {
    if (savedFocus)
      savedFocus->SetFocus();
    else
      SetFocus();
  }
  // Show is skipped for a dialog already visible, but OnShow runs on every activation.
  if (!IsShownWithParents(this)) Show(true);
  EndHover();
  OnShow();
}

void GDialog::Deactivate() {
  if (postedOnOverlay) {
    if (m_post == 2) Unpost(2);
    postedOnOverlay = false;
  }
  if (IsShownWithParents(this)) {
    Show(false);
    OnHide();
    // Looked at after OnHide, which may have moved the focus itself. A focus on a window inside
    // the dialog is not moved here.
    if (FocusTarget == this && parent) parent->SetFocus();
  }
  EndHover();
}

void GDialog::EndHover() {
  GKWnd* former = hovered;
  // Cleared before the call, so a leave handler that ends the hover again does not send a second
  // leave.
  hovered = nullptr;
  if (former) former->OnMouseLeave();
}

// ---- Drawing.

void GDialog::Draw(GKGL* gl) {
  // The offset is applied by shifting the viewport, so the children draw at their usual
  // coordinates. The viewport is in fractions of the screen: an offset of 64 on a screen 640 wide
  // adds 0.1. The saved viewport is put back so that later dialogs are not shifted.
  const bool offset = offsetX != 0 || offsetY != 0;
  float saved[4] = {0, 0, 1, 1};
  if (offset && gl) {
    const VirtualScreenSize screen = CurrentVirtualScreen();
    gl->GetViewport(saved);
    gl->SetViewport(saved[0] + offsetX / static_cast<float>(screen.width),
                    saved[1] + offsetY / static_cast<float>(screen.height), saved[2], saved[3]);
  }
  if (IsShownWithParents(this)) DrawChildren(gl);
  if (offset && gl) gl->SetViewport(saved[0], saved[1], saved[2], saved[3]);
}

// ---- Pointer.

int GDialog::HandleMouseMove(float px, float py, int32_t mods) {
  GKWnd* under = FindWindowAt(px, py);
  if (under != hovered) {
    GKWnd* former = hovered;
    // Set before any handler runs. When the window found is the dialog itself, the nested
    // HandleMouseMove below then sees no change and stops instead of recursing.
    hovered = under;
    if (former) former->OnMouseLeave();
    if (under) {
      under->OnMouseEnter();
      // In this mode the focus follows the pointer, and falls back to the dialog when nothing is
      // under it.
      if (g_head_mouse_mode) under->SetFocus();
      under->HandleMouseMove(px, py, mods);
    } else if (g_head_mouse_mode) {
      SetFocus();
    }
  } else if (under && under != this) {
    under->HandleMouseMove(px, py, mods);
  }
  return 1;
}

int GDialog::HandleMouseButton(int32_t code, float px, float py, int32_t mods) {
  GKWnd* under = FindWindowAt(px, py);
  // The dialog itself is excluded, as passing the button to it would call this method again
  // without end.
  if (under && under != this) return under->HandleMouseButton(code, px, py, mods);
  return 0;
}

// ---- Keys and focus navigation.

GKWnd* GDialog::NextTabStop(GKWnd* from) {
  if (!from) return FirstTabStop(firstChild);
  if (!from->atomic) {
    if (GKWnd* inside = FirstTabStop(from->firstChild)) return inside;
  }
  // Climbs from the window to the root, looking only at what follows on each level. Ancestors are
  // not tested, since they come before the window in tree order.
  for (GKWnd* w = from; w->parent; w = w->parent) {
    if (GKWnd* after = FirstTabStop(w->nextSibling)) return after;
  }
  // Nothing follows, so the search starts over at the root. It may come back to the same window,
  // and with no stop at all the window passed in is returned.
  GKWnd* wrapped = FirstTabStop(RootOf(from));
  return wrapped ? wrapped : from;
}

GKWnd* GDialog::PrevTabStop(GKWnd* from) {
  if (!from) return FirstTabStop(firstChild);
  if (GKWnd* before = LastTabStop(from->prevSibling)) return before;
  for (GKWnd* w = from->parent; w; w = w->parent) {
    // Going backwards, a parent comes right after its first child, so it is tested before its own
    // previous siblings.
    if (QualifiesAsTabStop(w)) return w;
    if (GKWnd* before = LastTabStop(w->prevSibling)) return before;
  }
  GKWnd* wrapped = LastTabStop(RootOf(from));
  return wrapped ? wrapped : from;
}

// Treats the children as a ring and returns the child to move to. Returning the window passed in
// means the focus stays; null means there are no children.
GKWnd* GDialog::FindArrowTarget(GKWnd* from, bool forward) {
  std::vector<GKWnd*> children;
  for (GKWnd* c = firstChild; c; c = c->nextSibling) children.push_back(c);
  const size_t n = children.size();
  if (n == 0) return nullptr;
  // A focus deeper down steps among the dialog's children from the child
  // that holds it; no move leaves it where it is.
  GKWnd* start = from;
  while (start && start->parent != this) start = start->parent;
  size_t at = 0;
  if (!start) {
    at = forward ? 0 : n - 1;
  } else {
    while (children[at] != start) ++at;
  }
  const auto next = [n](size_t i) { return (i + 1) % n; };
  // Adding n first keeps the unsigned index from going below zero: with four children, 0 steps
  // back to 3.
  const auto prev = [n](size_t i) { return (i + n - 1) % n; };

  size_t candidate = 0;
  if (forward) {
    // Without a focus the first child itself, where Tab starts too and as
    // the backward step takes the last; a plain label or icon there, which
    // the arrows never land on, is stepped over as from the first child.
    if (!start && (HeadsGroup(children[0]) || !IsSkipKind(children[0]))) return children[0];
    candidate = next(at);
  } else {
    // The previous child, the first wrapping to the last; without a focus
    // the last child itself.
    candidate = start ? prev(at) : n - 1;
  }
  GKWnd* c = children[candidate];
  // An ordinary window next in line is taken directly. A group head or a label-like window marks
  // the edge of a group, and the walks below then keep to that group.
  if (!HeadsGroup(c) && !IsSkipKind(c)) return c;

  if (forward) {
    // Back to the head of the group the focus is in.
    size_t i = candidate;
    // With children 0 to 3, where 0 and 3 head groups, a step forward from 2 meets 3 and walks
    // back over 2 and 1 to 0. The walk goes round the ring once at most, so it also ends when no
    // child heads a group.
    for (size_t steps = 0; steps < n; ++steps) {
      i = prev(i);
      GKWnd* w = children[i];
      if (HeadsGroup(w)) return w;
      if (IsSkipKind(w)) return from;
    }
    return from;
  }
  // Backwards: the last window of the candidate's group.
  GKWnd* last = c;
  size_t i = candidate;
  for (size_t steps = 0; steps < n; ++steps) {
    i = next(i);
    GKWnd* w = children[i];
    if (HeadsGroup(w)) return last;
    if (IsSkipKind(w)) return from;
    last = w;
  }
  return from;
}

int GDialog::HandleKey(int32_t key, int32_t pressed, int32_t mods) {
  // Null when the focus is held by something other than a window; the tab stop searches accept
  // that and begin at the first stop.
  GKWnd* focus = dynamic_cast<GKWnd*>(FocusTarget);
  // Navigation comes before the hotkeys, so a hotkey on one of these keys is not reached by a
  // press. The key counts as handled even when there is no stop to move to.
  if (pressed && IsTabStopKey(key)) {
    GKWnd* target = nullptr;
    if (FocusTarget == this)
      target = FirstTabStop(firstChild);
    else
      target = StepsBackwards(key, mods) ? PrevTabStop(focus) : NextTabStop(focus);
    if (target) target->SetFocus();
    return 1;
  }
  if (pressed && IsArrowKey(key)) {
    const bool forward = key == KEY_RIGHT || key == KEY_DOWN;
    GKWnd* from = FocusTarget == this ? nullptr : focus;
    GKWnd* target = FindArrowTarget(from, forward);
    // Leaving out an unchanged target keeps an arrow key that cannot move from clicking the
    // focused button again.
    if (target && target != from) {
      int32_t style = 0;
      // The type is checked so that style is used only if the button really supplied an integer.
      // Buttons with this bit are switched on and report a click as the arrow reaches them, before
      // they get the focus.
      if (target->kind == WNDKIND_BUTTON && target->GetProperty(WNDPROP_STYLE, &style) == WNDPROPTYPE_INT &&
          (style & 0x200)) {
        const int32_t on = 1;
        target->SetProperty(WNDPROP_STATE, &on);
        target->SendToOwner(WNDCMD_CLICK);
      }
      target->SetFocus();
    }
    return 1;
  }
  auto range = hotkeys.equal_range(key);
  // An exact entry wins; the lowered code is tried only when the key has none.
  if (range.first == range.second) range = hotkeys.equal_range(LowerKeyCode(key));
  // A copy: a handler may change the map.
  std::vector<GKWnd*> windows;
  for (auto it = range.first; it != range.second; ++it) windows.push_back(it->second);
  for (GKWnd* w : windows) {
    // Several windows may share a key: disabled, hidden or already receiving ones are passed over
    // and the first ready one takes it. Returning at once leaves the other copied pointers
    // untouched after its handler has run.
    if (pressed && w->IsEnabled() && IsShownWithParents(w) && !IsReceivingHotkey(w))
      return DeliverHotkey(w, key, pressed, mods);
  }
  return GKWnd::HandleKey(key, pressed, mods);
}
