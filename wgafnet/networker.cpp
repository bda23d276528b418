#include "wgafnet/networker.h"

#include <chrono>
#include <cstring>
#include <utility>

#include "platform/secret.h"

namespace {

void CopyFields(InputWorkerdata& to, const InputWorkerdata& from) {
  to.open = from.open;
  to.requestId = from.requestId;
  to.kind = from.kind;
  std::memcpy(to.password, from.password, sizeof(to.password));
  std::memcpy(to.setting, from.setting, sizeof(to.setting));
  std::memcpy(to.challenge, from.challenge, sizeof(to.challenge));
  to.maxCost = from.maxCost;
}

}  // namespace

InputWorkerdata& InputWorkerdata::operator=(const InputWorkerdata& other) {
  if (this != &other) {
    WipeSecret(password, sizeof(password));
    CopyFields(*this, other);
  }
  return *this;
}

InputWorkerdata& InputWorkerdata::operator=(InputWorkerdata&& other) noexcept {
  if (this != &other) {
    WipeSecret(password, sizeof(password));
    CopyFields(*this, other);
    WipeSecret(other.password, sizeof(other.password));
  }
  return *this;
}

InputWorkerdata::~InputWorkerdata() { WipeSecret(password, sizeof(password)); }

GKWGAFNetWorkerThread::~GKWGAFNetWorkerThread() {
  // Process runs on this object's members: the thread ends before they go.
  Stop();
}

bool GKWGAFNetWorkerThread::Answer(const InputWorkerdata& item, OutputWorkerdata& result) {
  if (quit.load(std::memory_order_acquire) != 0) return false;
  result.requestId = item.requestId;
  result.kind = item.kind;
  if (item.kind == kWorkerOpen) {
    result.open = UDPXcvr::ResolveOpen(item.open);
  } else {
    LoginProof proof = ComputeLoginProof(item.password, item.challenge, item.setting, item.maxCost);
    std::memcpy(result.answer32, proof.answer32, sizeof(result.answer32));
    std::memcpy(result.answer8, proof.answer8, sizeof(result.answer8));
    WipeSecret(&proof, sizeof(proof));
    // The hashing left pieces of the password in vector registers and in
    // the dead frames below this one (a lazy binding saves the registers
    // there whole), on a stack that lives as long as the session.
    plat::WipeSpentCopies();
  }
  return true;
}

bool GKWGAFNetWorkerThread::Process(const InputWorkerdata& item, OutputWorkerdata& result) {
  if (!Answer(item, result)) return false;
  // Queued here rather than by the caller after the return, which would let
  // a waiter see the count before the result: one reactor pass after the
  // wait would then find nothing to take. The client keeps room for it.
  PushOutput(std::move(result));
  m_processed.fetch_add(1, std::memory_order_release);
  return false;
}

bool GKWGAFNetWorkerThread::WaitProcessed(uint32_t count, uint32_t timeoutMs) {
  // One deadline for the whole wait, on the steady clock (the game's clock
  // may be frozen). The done event is set after every batch; the count is
  // looked at after each reset, so a batch that ends between the two is
  // never missed.
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (Processed() >= count) return true;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    doneEvent.Wait(static_cast<uint32_t>(left));
    doneEvent.Reset();
  }
  return Processed() >= count;
}
