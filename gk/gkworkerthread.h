#pragma once
// The mechanism behind every worker thread of the engine: the owner fills an
// input ring, sets the work event and later waits for the done event; the
// worker drains the ring, processes each item and queues the results it is
// asked to keep in an output ring. Each ring has one writer and one reader,
// so neither side takes a lock: the indices are atomics (release on the
// writer's advance, acquire on the other side's test) and the events order
// the batches. A ring of N slots holds at most N - 1 items.
#include <array>
#include <atomic>
#include <cstdint>
#include <utility>

#include "platform/sync.h"
#include "platform/threads.h"

template <class In, class Out, uint32_t N>
class GKWorkerThread {
  static_assert(N >= 2 && (N & (N - 1)) == 0, "the ring size is a power of two");

 public:
  GKWorkerThread() = default;
  GKWorkerThread(const GKWorkerThread&) = delete;
  GKWorkerThread& operator=(const GKWorkerThread&) = delete;

  // Runs once on the new thread before the first batch.
  virtual void OnStart() {}
  // Handles one item; true asks for the output item to be queued.
  virtual bool Process(const In& item, Out& out) = 0;

  // Clears both events and the quit flag and starts the thread; a processor
  // of 0 or more pins it there. False when the thread is already running.
  bool Start(int32_t pinTo = -1) {
    if (thread.Joinable()) return false;
    doneEvent.Reset();
    workEvent.Reset();
    quit.store(0, std::memory_order_release);
    processor = pinTo;
    thread.Start([this] { return Run(); });
    if (pinTo >= 0) thread.SetAffinity(pinTo);
    return true;
  }

  // Sets the quit flag, wakes the worker and waits for its thread to end.
  void Stop() {
    if (!thread.Joinable()) return;
    quit.store(1, std::memory_order_release);
    workEvent.Set();
    thread.Join();
  }

  // Owner side of a batch: push, signal, wait, pop.
  bool InputFull() const {
    return ((inWrite.load(std::memory_order_relaxed) + 1) & inMask) == inRead.load(std::memory_order_acquire);
  }
  // False when the ring is full; the owner then handles the item itself.
  bool PushInput(const In& item) {
    uint32_t w = inWrite.load(std::memory_order_relaxed);
    uint32_t next = (w + 1) & inMask;
    if (next == inRead.load(std::memory_order_acquire)) return false;
    inRing[w] = item;
    inWrite.store(next, std::memory_order_release);
    return true;
  }
  void SignalWork() { workEvent.Set(); }
  // Waits without a time limit for the batch to finish and resets the event.
  void WaitDone() {
    doneEvent.Wait();
    doneEvent.Reset();
  }
  // False once the output ring is empty.
  bool PopOutput(Out& out) {
    uint32_t r = outRead.load(std::memory_order_relaxed);
    if (r == outWrite.load(std::memory_order_acquire)) return false;
    out = std::move(outRing[r]);
    outRead.store((r + 1) & outMask, std::memory_order_release);
    return true;
  }

  std::array<In, N> inRing{};
  std::atomic<uint32_t> inWrite{0};
  std::atomic<uint32_t> inRead{0};
  const uint32_t inMask = N - 1;
  std::array<Out, N> outRing{};
  std::atomic<uint32_t> outWrite{0};
  std::atomic<uint32_t> outRead{0};
  const uint32_t outMask = N - 1;
  plat::Event doneEvent{true, false};
  plat::Event workEvent{true, false};
  plat::Thread thread;
  int32_t processor = -1;  // -1: not pinned
  std::atomic<uint32_t> quit{0};

 protected:
  // Worker side: a result that finds the output ring full is dropped (false).
  // Process may also queue results of its own while it runs.
  bool PushOutput(Out&& out) {
    uint32_t w = outWrite.load(std::memory_order_relaxed);
    uint32_t next = (w + 1) & outMask;
    if (next == outRead.load(std::memory_order_acquire)) return false;
    outRing[w] = std::move(out);
    outWrite.store(next, std::memory_order_release);
    return true;
  }

  // Stops a thread that is still running. An instance whose Process uses its
  // own members stops the thread in its own destructor, before they go.
  ~GKWorkerThread() { Stop(); }

 private:
  uint32_t Run() {
    OnStart();
    while (quit.load(std::memory_order_acquire) == 0) {
      workEvent.Wait();
      workEvent.Reset();
      uint32_t r = inRead.load(std::memory_order_relaxed);
      while (r != inWrite.load(std::memory_order_acquire)) {
        // The slot is taken out before the index moves on: the owner may
        // refill it while the item is processed.
        In item = std::move(inRing[r]);
        r = (r + 1) & inMask;
        inRead.store(r, std::memory_order_release);
        Out out{};
        if (Process(item, out)) PushOutput(std::move(out));
      }
      doneEvent.Set();
    }
    return 0;
  }
};
