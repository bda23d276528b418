#pragma once
// A worker thread that performs requests and hands its replies back to the
// game thread: the game thread queues a request and wakes the worker; the
// worker performs it and may queue any number of replies while it does,
// ending with the request's own reply; the event reactor polls the object
// once per pass on the game thread, which delivers every reply waiting then.
//
// Nothing is dropped. A request that finds its ring full waits on the game
// thread and is handed over as the worker takes the earlier ones; a reply
// that finds its ring full has the worker wait until the game thread has
// taken what waits. Only stopping ends such a wait, and the reply is then
// refused.
#include <atomic>
#include <cstdint>
#include <deque>
#include <thread>
#include <utility>
#include <vector>

#include "gk/event.h"
#include "gk/gkworkerthread.h"
#include "platform/sync.h"

template <class Request, class Reply, uint32_t N>
class ThreadedRPC : public GKWorkerThread<Request, Reply, N>, public Poll_Event {
  using Base = GKWorkerThread<Request, Reply, N>;

 public:
  // Worker thread: performs one request; true queues out as its last reply.
  using PerformHandler = bool (*)(ThreadedRPC& rpc, const Request& request, Reply& out);
  // Game thread: one delivered reply.
  using ReplyHandler = void (*)(Reply& reply);

  ThreadedRPC(PerformHandler perform, ReplyHandler reply) : m_perform(perform), m_reply(reply) { this->Start(); }
  // The thread ends (after the request it performs) before the rings go.
  ~ThreadedRPC() override { Stop(); }

  // Game thread. Requests are performed in the order queued.
  void Queue(const Request& request) {
    if (m_heldBack.empty() && HandOver(request)) return;
    m_heldBack.push_back(request);
  }

  // Worker thread, while a request is performed: waits for room in the
  // reply ring. False, with the reply not kept, once stopping has begun.
  bool PushReply(Reply&& reply) {
    for (;;) {
      if (this->PushOutput(std::move(reply))) {
        m_progress.Set();
        return true;
      }
      if (m_stopping.load(std::memory_order_acquire)) return false;
      // Set by the game thread after each reply it takes and by Stop; an
      // auto-reset event stays set for a wait that starts late.
      m_room.Wait();
    }
  }
  bool OnWorkerThread() const { return std::this_thread::get_id() == this->thread.Id(); }

  // Game thread: ends the thread, waking it when it waits for room. Requests
  // still in the ring are taken by the worker, which sees the stop itself.
  void Stop() {
    m_stopping.store(true, std::memory_order_release);
    m_room.Set();
    Base::Stop();
  }

  // Game thread, once stopped: the requests the worker never took.
  std::vector<Request> TakeUnperformed() {
    std::vector<Request> left;
    uint32_t r = this->inRead.load(std::memory_order_acquire);
    while (r != this->inWrite.load(std::memory_order_acquire)) {
      left.push_back(std::move(this->inRing[r]));
      r = (r + 1) & this->inMask;
    }
    this->inRead.store(r, std::memory_order_release);
    for (Request& request : m_heldBack) left.push_back(std::move(request));
    m_heldBack.clear();
    return left;
  }

  // Game thread, for tests: waits until at least `replies` replies wait (at
  // most what the ring holds) or the worker has performed every request
  // handed to it. True when a reactor pass then has something to deliver or
  // hand over.
  bool WaitForReplies(uint32_t replies) {
    if (replies > N - 1) replies = N - 1;
    if (replies == 0) replies = 1;
    for (;;) {
      // Read before the ring: every reply of a performed request is then seen.
      const bool idle = m_performed.load(std::memory_order_acquire) == m_handedOver;
      const uint32_t waiting = Waiting();
      if (waiting >= replies) return true;
      if (idle) return waiting > 0 || !m_heldBack.empty();
      m_progress.Wait();
    }
  }

  // Delivers the replies that wait when the pass comes here, so a worker
  // that keeps filling the ring cannot hold the pass; each one taken makes
  // room at once. A reply handler may run a nested pass, which does not poll
  // this object while this runs: the later replies wait for their turn.
  void Poll() override {
    while (!m_heldBack.empty() && HandOver(m_heldBack.front())) m_heldBack.pop_front();
    for (uint32_t waiting = Waiting(); waiting > 0; --waiting) {
      Reply reply{};
      if (!this->PopOutput(reply)) return;
      m_room.Set();
      m_reply(reply);
    }
  }

 private:
  bool Process(const Request& request, Reply& /*out*/) override {
    // The request's own reply waits for room as its chunks do.
    Reply last{};
    if (m_perform(*this, request, last)) PushReply(std::move(last));
    m_performed.fetch_add(1, std::memory_order_release);
    m_progress.Set();
    return false;
  }

  bool HandOver(const Request& request) {
    if (!this->PushInput(request)) return false;
    ++m_handedOver;
    this->SignalWork();
    return true;
  }

  uint32_t Waiting() const {
    return (this->outWrite.load(std::memory_order_acquire) - this->outRead.load(std::memory_order_relaxed)) &
           this->outMask;
  }

  PerformHandler m_perform;
  ReplyHandler m_reply;
  // Game thread's own: requests waiting for room in the ring, and the count
  // handed over.
  std::deque<Request> m_heldBack;
  uint32_t m_handedOver = 0;
  // Requests the worker has finished, its last reply queued (or refused).
  std::atomic<uint32_t> m_performed{0};
  std::atomic<bool> m_stopping{false};
  plat::Event m_room{false, false};
  plat::Event m_progress{false, false};
};
