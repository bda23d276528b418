// The client's side of its worker: requests handed over, results taken.
//
// The worker's rings hold one item each. The client keeps to that: while a
// request is outstanding (handed over, its result not yet taken) a newer one
// waits here, replacing any older one waiting, and goes over as soon as the
// outstanding result is taken. Every result therefore finds room, and the
// newest request is always answered; results of superseded requests carry
// an old request id (or open ticket) and are ignored.
#include <cstring>

#include "gk/gameclock.h"
#include "platform/secret.h"
#include "wgafnet/clientif.h"
#include "wgafnet/copycut.h"

void WGAFClientInst::WorkerPoll::Poll() {
  m_client->TakeWorkerResults();
  m_client->CheckLoginDeadline(GetGameTimeMs());
}

void WGAFClientInst::QueueOpen(const char* host) {
  ++m_requestId;
  InputWorkerdata item;
  item.open = m_xcvr->PrepareOpen(host, m_serverPort);
  item.requestId = m_requestId;
  item.kind = kWorkerOpen;
  if (!m_useWorker) {
    OutputWorkerdata result;
    m_worker.Answer(item, result);
    if (m_xcvr->FinishOpen(result.open)) m_xcvr->Control(XCVR_CTL_ACCEPT_CLOCK, 1);
    return;
  }
  HandOver(std::move(item));
}

void WGAFClientInst::QueueLoginProof(const char* password, const char* setting,
                                     const uint8_t challenge[kLoginChallengeSize]) {
  ++m_requestId;
  InputWorkerdata item;
  item.requestId = m_requestId;
  item.kind = kWorkerProof;
  CopyCut(item.password, sizeof(item.password), password);
  CopyCut(item.setting, sizeof(item.setting), setting);
  std::memcpy(item.challenge, challenge, kLoginChallengeSize);
  item.maxCost = MaxLoginCostSetting();
  if (!m_useWorker) {
    OutputWorkerdata result;
    m_worker.Answer(item, result);
    LoginEvent(LOGIN_EV_PROOF_READY, &result);
    WipeSecret(&result, sizeof(result));
  } else {
    HandOver(std::move(item));
  }
  // The copies of the password into the request went through vector
  // registers and frames below this one, on the game thread's stack.
  plat::WipeSpentCopies();
}

void WGAFClientInst::HandOver(InputWorkerdata&& item) {
  if (m_heldBack || RequestsOutstanding() >= kNetWorkerOutstanding || !m_worker.PushInput(item)) {
    m_heldBack = std::move(item);
    return;
  }
  ++m_handedOver;
  m_worker.SignalWork();
}

void WGAFClientInst::TakeWorkerResults() {
  OutputWorkerdata result;
  while (m_worker.PopOutput(result)) {
    ++m_resultsTaken;
    if (result.kind == kWorkerOpen) {
      // A result of an open that a close or a newer open overtook is refused.
      if (m_xcvr->FinishOpen(result.open)) m_xcvr->Control(XCVR_CTL_ACCEPT_CLOCK, 1);
    } else {
      LoginEvent(LOGIN_EV_PROOF_READY, &result);
    }
  }
  WipeSecret(&result, sizeof(result));
  if (m_heldBack && RequestsOutstanding() < kNetWorkerOutstanding) {
    InputWorkerdata item = std::move(*m_heldBack);
    m_heldBack.reset();
    HandOver(std::move(item));
    // The held-back request's password went through this thread's
    // registers and stack again.
    plat::WipeSpentCopies();
  }
}
