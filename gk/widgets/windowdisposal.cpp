#include "gk/widgets/windowdisposal.h"

#include <vector>

#include "gk/widgets/dialoglists.h"
#include "gk/widgets/gdialog.h"
#include "gk/widgets/gklistbox.h"
#include "gk/widgets/gkwnd.h"

namespace {

struct DisposalState {
  int depth = 0;
  std::vector<GKWnd*> pending;
};

DisposalState& Disposals() {
  static DisposalState state;
  return state;
}

}  // namespace

WindowDispatchScope::WindowDispatchScope() { ++Disposals().depth; }

WindowDispatchScope::~WindowDispatchScope() {
  DisposalState& s = Disposals();
  if (--s.depth > 0) return;
  // A destructor may dispose of further windows: they join the list and
  // go in the same loop, in the order they were disposed of (children
  // before their dialog, as the native layer unmaps them).
  ++s.depth;
  for (size_t i = 0; i < s.pending.size(); ++i) delete s.pending[i];
  s.pending.clear();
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
  for (GKWnd* w : s.pending)
    if (w == window) return;
  GKListBox::LeaveRows(window);
  if (window->parent) window->parent->RemoveChild(window);
  window->flags &= ~WNDFLAG_SHOWN;
  if (auto* dialog = dynamic_cast<GDialog*>(window)) {
    UnlistDialog(dialog);
    if (MouseDialog == dialog) MouseDialog = nullptr;
  }
  ForgetWindow(window);
  if (FocusTarget == window) FocusTarget = nullptr;
  s.pending.push_back(window);
}

bool InWindowDispatch() { return Disposals().depth > 0; }

size_t PendingWindowDisposals() { return Disposals().pending.size(); }
