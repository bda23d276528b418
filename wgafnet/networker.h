#pragma once
// The network client's own worker thread: it resolves the server's name and
// computes the login proof, the two steps of connecting too slow for the
// game thread. The worker touches no transceiver: it resolves a request the
// game thread prepared, and the game thread finishes the open with the
// result, so the transport stays on the reactor's thread.
#include <atomic>
#include <cstdint>

#include "gk/gkworkerthread.h"
#include "gk/net/udpx.h"
#include "wgafnet/loginproof.h"

enum : int {
  kWorkerOpen = 0,   // resolve the server's address
  kWorkerProof = 1,  // compute the login proof
};

// One request. The password is wiped whenever an item is overwritten,
// moved from or destroyed, so no ring slot keeps it.
struct InputWorkerdata {
  UDPOpenRequest open;  // host, port and the transceiver's open ticket
  int requestId = 0;
  int kind = kWorkerOpen;
  char password[kLoginPasswordMax + 1] = {};
  char setting[32] = {};
  uint8_t challenge[kLoginChallengeSize] = {};
  int maxCost = kDefaultMaxLoginCost;  // the highest bcrypt cost the proof may use

  InputWorkerdata() = default;
  InputWorkerdata(const InputWorkerdata& other) { *this = other; }
  InputWorkerdata& operator=(const InputWorkerdata& other);
  InputWorkerdata(InputWorkerdata&& other) noexcept { *this = std::move(other); }
  InputWorkerdata& operator=(InputWorkerdata&& other) noexcept;
  ~InputWorkerdata();
};

// One result: a proof, or the resolved address of an open.
struct OutputWorkerdata {
  uint8_t answer32[32] = {};
  uint8_t answer8[8] = {};
  int requestId = 0;
  int kind = kWorkerOpen;
  UDPOpenResult open;
};

// Rings of two: each holds one item. The client never has more requests
// outstanding than a ring holds (it keeps a newer one back until the older
// one's result is taken), so no request and no result is ever dropped.
constexpr uint32_t kNetWorkerRing = 2;
constexpr uint32_t kNetWorkerOutstanding = kNetWorkerRing - 1;

class GKWGAFNetWorkerThread : public GKWorkerThread<InputWorkerdata, OutputWorkerdata, kNetWorkerRing> {
 public:
  ~GKWGAFNetWorkerThread();
  // Computes one request's result on the calling thread (the worker's, or
  // the game thread's in a run without the worker). False, with nothing
  // computed, once stopping has begun: quitting waits for the request under
  // way at most, never for a queue of hashes.
  bool Answer(const InputWorkerdata& item, OutputWorkerdata& result);
  // The worker's turn at one request: its result is queued, and only then
  // counted as processed, so whoever saw the count finds the result.
  bool Process(const InputWorkerdata& item, OutputWorkerdata& result) override;

  // Requests processed so far, their results queued (for waiting on a
  // result without a clock).
  uint32_t Processed() const { return m_processed.load(std::memory_order_acquire); }
  // Waits until at least `count` requests are processed, at most timeoutMs
  // in all; false when the worker did not get there in time.
  bool WaitProcessed(uint32_t count, uint32_t timeoutMs);

 private:
  std::atomic<uint32_t> m_processed{0};
};
