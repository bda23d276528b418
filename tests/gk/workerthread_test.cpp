/*
 * Feeds numbers to a worker thread through one ring and reads the tripled results back through
 * another. The calling thread pushes a batch, signals work, waits until it is done and only then
 * pops, so nothing moves while a test looks. Tripler supplies the two hooks that run on the
 * worker, one noting the start and one computing a result and deciding whether it is kept.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "gk/gkworkerthread.h"

namespace {

struct Item {
  int32_t value;
  int32_t keep;  // Process answers true when set
};

// Answers item.value * 3, kept when the item asks for it.
template <uint32_t N>
class Tripler final : public GKWorkerThread<Item, int32_t, N> {
 public:
  // Stops here and not in a base destructor: the thread calls this class's hooks and writes its
  // counters, which are gone once this destructor has finished.
  ~Tripler() { this->Stop(); }
  void OnStart() override {
    ++starts;
    startThread = std::this_thread::get_id();
  }
  bool Process(const Item& item, int32_t& out) override {
    ++processed;
    out = item.value * 3;
    return item.keep != 0;
  }
  std::atomic<int> starts{0};
  std::atomic<int> processed{0};
  std::thread::id startThread;
};

template <uint32_t N>
std::vector<int32_t> Drain(Tripler<N>& worker) {
  std::vector<int32_t> out;
  int32_t v;
  for (uint32_t i = 0; i < N && worker.PopOutput(v); ++i) out.push_back(v);
  return out;
}

TEST(GKWorkerThread, RingHoldsOneItemFewerThanItsSize) {
  auto big = std::make_unique<Tripler<8192>>();
  EXPECT_EQ(big->inMask, 8191u);
  EXPECT_EQ(big->outMask, 8191u);
  EXPECT_EQ(big->processor, -1);
  uint32_t accepted = 0;
  // The thread was never started, so nothing empties the ring: of 8192 pushes the last is refused.
  for (uint32_t i = 0; i < 8192; ++i) accepted += big->PushInput({int32_t(i), 1}) ? 1 : 0;
  EXPECT_EQ(accepted, 8191u);
  EXPECT_TRUE(big->InputFull());

  Tripler<2> small;
  EXPECT_TRUE(small.PushInput({1, 1}));
  EXPECT_FALSE(small.PushInput({2, 1}));
}

TEST(GKWorkerThread, BatchesKeepOrderAndOnlyTheResultsAskedFor) {
  struct Case {
    const char* name;
    int count;
    int keepEvery;  // 0: keep none
  };
  const Case cases[] = {{"empty batch", 0, 1}, {"all kept", 100, 1}, {"none kept", 100, 0}, {"every third", 100, 3}};
  // One worker takes all the cases, 300 items in all through 255 places, so the ring positions
  // must wrap correctly.
  auto worker = std::make_unique<Tripler<256>>();
  ASSERT_TRUE(worker->Start());
  EXPECT_FALSE(worker->Start());
  int processed = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int32_t> expected;
    for (int i = 0; i < c.count; ++i) {
      bool keep = c.keepEvery != 0 && i % c.keepEvery == 0;
      ASSERT_TRUE(worker->PushInput({i, keep}));
      if (keep) expected.push_back(i * 3);
    }
    worker->SignalWork();
    worker->WaitDone();
    // The wait uses the event up; left set, it would let the next batch's wait return too early.
    EXPECT_FALSE(worker->doneEvent.IsSet());
    processed += c.count;
    EXPECT_EQ(worker->processed.load(), processed);
    EXPECT_EQ(Drain(*worker), expected);
    EXPECT_EQ(worker->inRead.load(), worker->inWrite.load());
  }
  EXPECT_EQ(worker->starts.load(), 1);
  EXPECT_NE(worker->startThread, std::this_thread::get_id());
}

TEST(GKWorkerThread, ResultsFindingTheOutputRingFullAreDropped) {
  Tripler<4> worker;
  ASSERT_TRUE(worker.Start());
  for (int batch = 0; batch < 2; ++batch) {
    // The first batch's 0, 3 and 6 fill the three places. Nothing is popped in between, so 30, 33
    // and 36 are processed but find no room.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(worker.PushInput({batch * 10 + i, 1}));
    worker.SignalWork();
    worker.WaitDone();
  }
  EXPECT_EQ(worker.processed.load(), 6);
  EXPECT_EQ(Drain(worker), (std::vector<int32_t>{0, 3, 6}));
}

TEST(GKWorkerThread, QuitAndWorkEndTheThread) {
  Tripler<8> worker;
  ASSERT_TRUE(worker.Start(0));
  EXPECT_EQ(worker.processor, 0);
  // The flag comes before the signal, since a sleeping thread sees it only after being woken.
  worker.quit.store(1);
  worker.SignalWork();
  EXPECT_EQ(worker.thread.Join(), 0u);
  EXPECT_TRUE(worker.thread.Finished());
  // A worker destroyed while its thread waits for work ends that thread.
  auto again = std::make_unique<Tripler<8>>();
  ASSERT_TRUE(again->Start());
  again.reset();
}

TEST(GKWorkerThread, RepeatedBatchesAddUp) {
  auto worker = std::make_unique<Tripler<64>>();
  ASSERT_TRUE(worker->Start());
  int64_t sum = 0, expected = 0;
  for (int batch = 0; batch < 300; ++batch) {
    int count = batch % 64;  // up to 63, the ring's capacity
    for (int i = 0; i < count; ++i) {
      ASSERT_TRUE(worker->PushInput({batch + i, 1}));
      expected += 3 * (batch + i);
    }
    worker->SignalWork();
    worker->WaitDone();
    for (int32_t v : Drain(*worker)) sum += v;
  }
  EXPECT_EQ(sum, expected);
  // The destructor stops the worker a second time, so stopping twice must be harmless.
  worker->Stop();
  EXPECT_FALSE(worker->thread.Joinable());
}

}  // namespace
