/*
 * Tests the per-thread message queue beneath the window messages. A thread must open its queue
 * before others can post to it, reads it by message range with or without removing, and loses it
 * when it ends. Events make the threads reach each of these states before the test acts.
 */
#include "platform/msgqueue.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/sync.h"
#include "platform/threads.h"

namespace {

TEST(MessageQueue, PostNeedsAQueueAndPeekFilters) {
  std::thread::id self = std::this_thread::get_id();
  plat::Thread other;
  plat::Event started(true), release(true);
  other.Start([&] {
    started.Set();
    // Keeps the thread alive during the post, so the refusal is due to the missing queue and not
    // to an ended thread.
    release.Wait();
    return 0u;
  });
  started.Wait();
  EXPECT_FALSE(plat::PostToThread(other.Id(), {0, 0x401, 0, 0}));  // no queue there
  release.Set();
  other.Join();

  plat::OpenMessageQueue();
  EXPECT_TRUE(plat::HasMessageQueue(self));
  ASSERT_TRUE(plat::PostToThread(self, {0, 0x401, 1, -1}));
  ASSERT_TRUE(plat::PostToThread(self, {0, 0x10, 2, 0}));
  plat::Message m;
  EXPECT_FALSE(plat::PeekThreadMessage(m, 0x400, 0x400, false));
  EXPECT_TRUE(plat::PeekThreadMessage(m, 0x10, 0x10, false));  // out of order, left in place
  EXPECT_EQ(m.wParam, 2u);
  EXPECT_EQ(plat::PendingThreadMessages(), 2u);
  EXPECT_TRUE(plat::PeekThreadMessage(m, 0x10, 0x10, true));
  // Only 0x401 is left once 0x10 has been removed; a timeout of 0 takes it without waiting, and
  // the second such wait finds nothing.
  EXPECT_TRUE(plat::WaitThreadMessage(m, 0));
  EXPECT_EQ(m.message, 0x401u);
  EXPECT_EQ(m.lParam, -1);
  EXPECT_FALSE(plat::WaitThreadMessage(m, 0));
}

TEST(MessageQueue, QueueEndsWithItsThread) {
  plat::Thread worker;
  plat::Event opened(true);
  std::vector<uint32_t> got;
  worker.Start([&] {
    plat::OpenMessageQueue();
    opened.Set();
    plat::Message m;
    // Ends at 0x402, with ten messages as an upper bound.
    for (int i = 0; i < 10 && plat::WaitThreadMessage(m); ++i) {
      got.push_back(m.message);
      if (m.message == 0x402) break;
    }
    return 0u;
  });
  // A post made before the worker opened its queue would be refused.
  opened.Wait();
  // The id is saved before the join because the checks afterwards still need it.
  std::thread::id id = worker.Id();
  EXPECT_TRUE(plat::PostToThread(id, {0, 0x401, 0, 0}));
  EXPECT_TRUE(plat::PostToThread(id, {0, 0x402, 0, 0}));
  worker.Join();
  EXPECT_EQ(got, (std::vector<uint32_t>{0x401, 0x402}));
  EXPECT_FALSE(plat::HasMessageQueue(id));
  EXPECT_FALSE(plat::PostToThread(id, {0, 0x401, 0, 0}));
}

}  // namespace
