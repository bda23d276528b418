#include "gk/widgets/windowdisposal.h"

#include <unordered_set>
#include <vector>

#include "gk/widgets/dialoglists.h"
#include "gk/widgets/gdialog.h"
#include "gk/widgets/gklistbox.h"
#include "gk/widgets/gkwnd.h"

namespace {

// A window (free null) or an object of a layer above, and the generation it
// was born in.
struct Disposal {
  void* object;
  void (*free)(void* object);
  uint64_t born;
};

// A nested loop: the frame depth it began at and the generation it began.
struct Loop {
  int base;
  uint64_t since;
};

struct DisposalState {
  int depth = 0;
  uint64_t generation = 0;
  // Innermost last.
  std::vector<Loop> loops;
  std::vector<Disposal> pending;
  std::unordered_set<const void*> waiting;
};

DisposalState& Disposals() {
  static DisposalState state;
  return state;
}

// The depth at which no frame that may run an object born in the
// generation is open any more: the frames of the innermost loop that had
// begun by its birth, and of the loops inside that, all opened above that
// loop's base. Frames further out were suspended before it was born.
int FreeDepth(const DisposalState& s, uint64_t born) {
  for (auto loop = s.loops.rbegin(); loop != s.loops.rend(); ++loop)
    if (born >= loop->since) return loop->base;
  return 0;
}

int InnermostBase(const DisposalState& s) { return s.loops.empty() ? 0 : s.loops.back().base; }

void Free(const Disposal& d) {
  if (d.free)
    d.free(d.object);
  else
    delete static_cast<GKWnd*>(d.object);
}

// Frees, in the order they came, the disposals no open frame may run any
// more; the others wait on.
void FreeDue(DisposalState& s) {
  if (s.pending.empty() || s.depth > InnermostBase(s)) return;
  const int depth = s.depth;
  // A teardown may dispose of further windows or objects: they join the
  // list and are weighed in the same pass (children before their dialog,
  // as the native layer unmaps them).
  ++s.depth;
  std::vector<Disposal> kept;
  for (size_t i = 0; i < s.pending.size(); ++i) {
    const Disposal d = s.pending[i];
    if (depth > FreeDepth(s, d.born)) {
      kept.push_back(d);
      continue;
    }
    // Forgotten before it goes: what a teardown makes may take its address.
    s.waiting.erase(d.object);
    Free(d);
  }
  s.pending.swap(kept);
  --s.depth;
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
  --s.depth;
  FreeDue(s);
}

NestedLoopScope::NestedLoopScope() {
  DisposalState& s = Disposals();
  s.loops.push_back({s.depth, ++s.generation});
}

NestedLoopScope::~NestedLoopScope() {
  DisposalState& s = Disposals();
  s.loops.pop_back();
  FreeDue(s);
}

uint64_t WindowDisposalGeneration() { return Disposals().generation; }

void DisposeWindow(GKWnd* window) {
  if (!window) return;
  DisposalState& s = Disposals();
  // Its parts go before the window itself: nothing may point at them then.
  ReleaseInputInside(window);
  if (s.depth <= FreeDepth(s, window->born)) {
    delete window;
    return;
  }
  if (!s.waiting.insert(window).second) return;
  TakeOutOfSight(window);
  s.pending.push_back({window, nullptr, window->born});
}

void DisposeLater(void* object, void (*free)(void* object), uint64_t born) {
  if (!object || !free) return;
  DisposalState& s = Disposals();
  if (s.depth <= FreeDepth(s, born)) {
    free(object);
    return;
  }
  if (!s.waiting.insert(object).second) return;
  s.pending.push_back({object, free, born});
}

bool InWindowDispatch() { return Disposals().depth > 0; }

size_t PendingWindowDisposals() { return Disposals().pending.size(); }

size_t PendingWindowDisposalsOfThisLoop() {
  const DisposalState& s = Disposals();
  const uint64_t since = s.loops.empty() ? 0 : s.loops.back().since;
  size_t count = 0;
  for (const Disposal& d : s.pending)
    if (d.born >= since) ++count;
  return count;
}
