#include "gk/widgets/cmdtarget.h"

#include "gk/gamelog.h"
#include "gk/widgets/windowdisposal.h"

CmdTarget* FocusTarget = nullptr;
CmdTarget* CaptureTarget = nullptr;

namespace {

// The losing half of a focus change, for the holder F.
void LoseFocus(CmdTarget* former) {
  former->OnKillFocus();
  CmdData data;
  data.words[0] = FOCUS_LOST;
  former->SendToOwner(WNDCMD_FOCUS, data);
}

}  // namespace

void CmdTargetRef::Reset(CmdTarget* target) {
  if (target == m_target) return;
  if (m_target) {
    if (m_prev)
      m_prev->m_next = m_next;
    else
      m_target->m_referrers = m_next;
    if (m_next) m_next->m_prev = m_prev;
  }
  m_target = target;
  m_prev = nullptr;
  m_next = nullptr;
  if (target) {
    m_next = target->m_referrers;
    if (m_next) m_next->m_prev = this;
    target->m_referrers = this;
  }
}

CmdOwnerRef& CmdOwnerRef::operator=(CmdTarget* target) {
  // The chains are loop-free (every owner is set here), so the walk ends.
  for (const CmdTarget* t = target; t; t = t->owner.get()) {
    if (t != m_holder) continue;
    LogPrintf(g_game_log, "gk: a widget's owner %s; the widget keeps its owner\n",
              target == m_holder ? "is the widget itself" : "leads back to the widget");
    return *this;
  }
  Reset(target);
  return *this;
}

CmdTarget::CmdTarget() : id(reinterpret_cast<CmdId>(this)) {}

CmdTarget::~CmdTarget() {
  if (FocusTarget == this) FocusTarget = nullptr;
  if (CaptureTarget == this) CaptureTarget = nullptr;
  ForgetReferrers();
  if (CmdDestroyListener* listener = destroyListener) {
    destroyListener = nullptr;
    listener->OnTargetDestroyed(this);
  }
}

void CmdTarget::ForgetReferrers() {
  while (m_referrers) m_referrers->Reset(nullptr);
}

void CmdTarget::HandleCommand(CmdId, int32_t, const CmdData*) {}
int CmdTarget::HandleChar(int32_t) { return 0; }
int CmdTarget::HandleKey(int32_t, int32_t, int32_t) { return 0; }
int CmdTarget::HandleMouseMove(float, float, int32_t) { return 0; }
int CmdTarget::HandleMouseButton(int32_t, float, float, int32_t) { return 0; }

CmdTarget* CmdTarget::SetFocus() {
  // The focus handlers of either side may end either target.
  const WindowDispatchScope scope;
  CmdTarget* former = FocusTarget;
  if (former && former != this) LoseFocus(former);
  FocusTarget = this;
  CmdData data;
  data.words[0] = FOCUS_GAINED;
  SendToOwner(WNDCMD_FOCUS, data);
  return former;
}

void CmdTarget::KillFocus() {
  CmdTarget* former = FocusTarget;
  if (!former) return;
  const WindowDispatchScope scope;
  // Emptied first: a handler that hands the focus on is not undone here.
  FocusTarget = nullptr;
  LoseFocus(former);
}

CmdTarget* CmdTarget::SetCapture() {
  CmdTarget* former = CaptureTarget;
  CaptureTarget = this;
  return former;
}

void CmdTarget::ReleaseCapture() { CaptureTarget = nullptr; }

void CmdTarget::SendToOwner(int32_t code, const CmdData& data) const {
  if (!owner) return;
  // The receiver may keep its own copy; it never writes ours.
  const CmdData copy = data;
  owner->HandleCommand(id, code, &copy);
}
