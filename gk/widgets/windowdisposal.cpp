#include "gk/widgets/windowdisposal.h"

#include <unordered_set>
#include <vector>

#include "gk/widgets/dialoglists.h"
#include "gk/widgets/gdialog.h"
#include "gk/widgets/gklistbox.h"
#include "gk/widgets/gkwnd.h"

namespace {

// A window (free null) or an object of a layer above.
struct Disposal {
  void* object;
  void (*free)(void* object);
};

struct DisposalState {
  int depth = 0;
  std::vector<Disposal> pending;
  std::unordered_set<const void*> waiting;
};

DisposalState& Disposals() {
  static DisposalState state;
  return state;
}

void Free(const Disposal& d) {
  if (d.free)
    d.free(d.object);
  else
    delete static_cast<GKWnd*>(d.object);
}

// Nothing finds the window afterwards. Its children leave it as they would
// at its deletion: a widget of a live element the window held (a page
// being mapped again) lives on without a parent, and its own parts go with
// its teardown.
void TakeOutOfSight(GKWnd* window) {
  GKListBox::LeaveRows(window);
  if (window->parent) window->parent->RemoveChild(window);
  while (GKWnd* child = window->firstChild) window->RemoveChild(child);
  window->flags &= ~WNDFLAG_SHOWN;
  if (auto* dialog = dynamic_cast<GDialog*>(window)) {
    UnlistDialog(dialog);
    if (MouseDialog == dialog) MouseDialog = nullptr;
  }
  ForgetWindow(window);
  if (FocusTarget == window) FocusTarget = nullptr;
  // No owner sends to it, no frame updates it, no post list draws it.
  window->ForgetReferrers();
  window->DisableUpdates();
  if (window->m_post != -1) window->Unpost(window->m_post);
}

}  // namespace

WindowDispatchScope::WindowDispatchScope() { ++Disposals().depth; }

WindowDispatchScope::~WindowDispatchScope() {
  DisposalState& s = Disposals();
  if (--s.depth > 0 || s.pending.empty()) return;
  // A teardown may dispose of further windows or objects: they join the
  // list and go in the same loop, in the order they were disposed of
  // (children before their dialog, as the native layer unmaps them).
  ++s.depth;
  for (size_t i = 0; i < s.pending.size(); ++i) {
    const Disposal d = s.pending[i];
    // Forgotten before it goes: what a teardown makes may take its address.
    s.waiting.erase(d.object);
    Free(d);
  }
  s.pending.clear();
  s.waiting.clear();
  --s.depth;
}

void DisposeWindow(GKWnd* window) {
  if (!window) return;
  DisposalState& s = Disposals();
  // Its parts go before the window itself: nothing may point at them then.
  ReleaseInputInside(window);
  if (s.depth == 0) {
    delete window;
    return;
  }
  if (!s.waiting.insert(window).second) return;
  TakeOutOfSight(window);
  s.pending.push_back({window, nullptr});
}

void DisposeLater(void* object, void (*free)(void* object)) {
  if (!object || !free) return;
  DisposalState& s = Disposals();
  if (s.depth == 0) {
    free(object);
    return;
  }
  if (!s.waiting.insert(object).second) return;
  s.pending.push_back({object, free});
}

bool InWindowDispatch() { return Disposals().depth > 0; }

size_t PendingWindowDisposals() { return Disposals().pending.size(); }
