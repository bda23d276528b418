#pragma once
// A worker thread that performs requests and hands its replies back to the
// game thread: the game thread queues a request and wakes the worker; the
// worker performs it and may queue any number of replies while it does; the
// event reactor polls the object once per pass on the game thread, which
// delivers one reply per poll. Requests that find their ring full are
// dropped and noted as an overflow; so are replies.
#include <thread>
#include <utility>

#include "gk/event.h"
#include "gk/gkworkerthread.h"

template <class Request, class Reply, uint32_t N>
class ThreadedRPC : public GKWorkerThread<Request, Reply, N>, public Poll_Event {
 public:
  // Worker thread: performs one request; true queues out as its last reply.
  using PerformHandler = bool (*)(ThreadedRPC& rpc, const Request& request, Reply& out);
  // Game thread: one delivered reply.
  using ReplyHandler = void (*)(Reply& reply);
  // Game thread: called after a delivery when a request was dropped.
  using OverflowHandler = void (*)();

  ThreadedRPC(PerformHandler perform, ReplyHandler reply, OverflowHandler overflow)
      : m_perform(perform), m_reply(reply), m_overflow(overflow) {
    this->Start();
  }
  // The thread ends (after the request it performs) before the rings go.
  ~ThreadedRPC() override { this->Stop(); }

  // Game thread. False when the request ring was full.
  bool Queue(const Request& request) {
    if (!this->PushInput(request)) {
      m_overflowed = true;
      return false;
    }
    this->SignalWork();
    return true;
  }

  // Worker thread, while a request is performed. False when the ring is full.
  bool PushReply(Reply&& reply) { return this->PushOutput(std::move(reply)); }
  bool OnWorkerThread() const { return std::this_thread::get_id() == this->thread.Id(); }

  void Poll() override {
    Reply reply{};
    if (!this->PopOutput(reply)) return;
    m_reply(reply);
    if (m_overflowed) {
      m_overflowed = false;
      m_overflow();
    }
  }

 private:
  bool Process(const Request& request, Reply& out) override { return m_perform(*this, request, out); }

  PerformHandler m_perform;
  ReplyHandler m_reply;
  OverflowHandler m_overflow;
  bool m_overflowed = false;
};
