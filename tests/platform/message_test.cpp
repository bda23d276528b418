/*
 * Exercises the thread message queue as a program meets it: posted messages are peeked or waited
 * for and then dispatched to the window's procedure, while sent messages return the procedure's
 * answer. Recorder holds what the procedure saw, so tests that count messages first pump away what
 * window creation left and then clear it. The thread tests share windows between two threads,
 * where a send is answered only if the thread owning the window pumps or ends. Events and joins
 * fix the order of the steps in these tests.
 */
#include "platform/message.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/msgqueue.h"
#include "platform/socketnotify.h"
#include "platform/sockets.h"
#include "platform/sync.h"
#include "windowfixture.h"

namespace {

using namespace plat;
using wintest::Recorder;

class MessageTest : public wintest::WindowFixture {};

// No Pump follows Create here, so the window's paint is still owed and shows up last. The expected
// order is the posted message, then the quit, then WM_PAINT.
TEST_F(MessageTest, QuitIsAnsweredAfterPostedMessagesAndOnlyOnce) {
  WindowHandle w = Create();
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(PostWindowMessage(w, WM_USER, 1, 2));
  PostQuit(3);
  Message m;
  // This peek does not remove, so the next one must return the same WM_USER message.
  ASSERT_TRUE(PeekWindowMessage(m, 0, 0, 0, false));
  EXPECT_EQ(m.message, WM_USER);
  ASSERT_TRUE(PeekWindowMessage(m));
  EXPECT_EQ(m.window, w);
  EXPECT_EQ(m.wParam, 1u);
  EXPECT_EQ(m.lParam, 2);
  EXPECT_FALSE(PeekWindowMessage(m, w, WM_QUIT, WM_QUIT));  // a thread message, not the window's
  // Looking without removing must not use up the quit either: this peek and the next both see it,
  // and only the one after that finds it gone.
  ASSERT_TRUE(PeekWindowMessage(m, 0, 0, 0, false));
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 3u);
  ASSERT_TRUE(PeekWindowMessage(m));
  EXPECT_EQ(m.message, WM_QUIT);
  ASSERT_TRUE(PeekWindowMessage(m));
  EXPECT_EQ(m.message, WM_PAINT);  // the quit is gone; the paint was waiting behind it
  Recorder::Clear();
  // Even with a real window in the message, dispatching WM_QUIT answers 0 and never calls the
  // procedure. The Recorder is cleared first so that anything found afterwards would come from
  // this call.
  EXPECT_EQ(DispatchWindowMessage(Message{w, WM_QUIT, 0, 0, 0}), 0);
  EXPECT_TRUE(Recorder::All().empty());
}

TEST_F(MessageTest, PeekFiltersByWindowAndRangeAndLeavesTheRest) {
  WindowHandle a = Create();
  WindowHandle b = Create();
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  // Drains what creating the two windows left behind; otherwise the unfiltered peeks at the end
  // could return a paint instead of the posted messages.
  Pump();
  ASSERT_TRUE(PostWindowMessage(a, WM_USER + 5));
  ASSERT_TRUE(PostWindowMessage(b, WM_USER + 6));
  ASSERT_TRUE(PostWindowMessage(0, WM_USER + 7));  // a thread message
  Message m;
  ASSERT_TRUE(PeekWindowMessage(m, b));
  EXPECT_EQ(m.message, WM_USER + 6);
  // The only message in this range went to b and was removed by the peek above, so the queue now
  // holds nothing that matches.
  EXPECT_FALSE(PeekWindowMessage(m, 0, WM_USER + 6, WM_USER + 6));
  ASSERT_TRUE(PeekWindowMessage(m, 0, WM_USER + 7, WM_USER + 10));
  EXPECT_EQ(m.window, 0u);
  EXPECT_EQ(DispatchWindowMessage(m), 0);  // thread messages have no procedure
  ASSERT_TRUE(PeekWindowMessage(m));
  EXPECT_EQ(m.message, WM_USER + 5);
  EXPECT_FALSE(PeekWindowMessage(m));
  EXPECT_EQ(GetWindowMessage(m, 0x7777777), -1);  // no such window
}

TEST_F(MessageTest, SendOnTheOwnerThreadRunsAtOnce) {
  WindowHandle w = Create();
  ASSERT_NE(w, 0u);
  // Nothing pumps in this test, so 42 can only come from the procedure being called directly
  // within the send.
  EXPECT_EQ(SendWindowMessage(w, wintest::kDoubleIt, 21), 42);
  EXPECT_EQ(SendWindowMessage(0x7777777, wintest::kDoubleIt, 21), 0);
}

TEST_F(MessageTest, AFullQueueRefusesAndCountsWithoutBlocking) {
  WindowHandle w = Create();
  ASSERT_NE(w, 0u);
  // The count is compared as a difference, because posts refused earlier in the same process may
  // already be in it.
  const uint64_t refusedBefore = RefusedPostCount();
  size_t posted = 0;
  while (posted <= kMessageQueueLimit && PostWindowMessage(w, WM_USER)) ++posted;
  // The loop tries once more than the limit allows: kMessageQueueLimit posts succeed and the next
  // is refused, which accounts for the single refusal checked below.
  EXPECT_EQ(posted, kMessageQueueLimit);
  EXPECT_EQ(RefusedPostCount(), refusedBefore + 1);
  EXPECT_FALSE(TranslateKeyMessage(Message{w, WM_KEYDOWN, 'A', 1, 'a'}));  // no room for the character
}

// ------------------------------------------------------------ threads

class SendThreads : public wintest::WindowFixture {};

// Pumps the calling thread until done, waiting between looks; bounded.
template <typename Done>
void PumpUntil(Done done) {
  Message m;
  // Gives up quietly after 2000 rounds, so callers must check the outcome themselves.
  for (int i = 0; i < 2000 && !done(); ++i) {
    while (PeekWindowMessage(m)) DispatchWindowMessage(m);
    // Asked again after the drain, because a message just dispatched may have been the awaited one
    // and waiting then would only lose time.
    if (!done()) WaitForWindowMessage(50);
  }
}

TEST_F(SendThreads, ASendFromAnotherThreadRunsOnTheOwnerAndReturnsItsResult) {
  WindowHandle w = Create();
  ASSERT_NE(w, 0u);
  Pump();
  Recorder::Clear();
  // -1 stands for no answer yet; the real answer is 42, so the two cannot be confused.
  std::atomic<intptr_t> result{-1};
  std::thread sender([&] { result = SendWindowMessage(w, wintest::kDoubleIt, 21); });
  // The sender is blocked until this thread serves its message, so pumping has to come before the
  // join.
  PumpUntil([&] { return result.load() != -1; });
  sender.join();
  EXPECT_EQ(result.load(), 42);
  const auto seen = Recorder::Of(wintest::kDoubleIt);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].thread, std::this_thread::get_id());
}

// The owner's thread ends with a send still unanswered. That send must come back with 0, otherwise
// joining the sender would hang.
TEST_F(SendThreads, ASendWaitingWhenTheOwnerEndsAnswersZero) {
  std::atomic<WindowHandle> w{0};
  std::atomic<intptr_t> result{-1};
  Event created(true, false);
  std::thread owner([&] {
    w = CreateWindow(wintest::kClass, "", WS_POPUP, 0, 0, 10, 10);
    created.Set();
    // Ends as soon as a send waits for it, without serving it.
    WaitThreadQueue(kInfinite, nullptr, nullptr);
  });
  created.Wait();
  ASSERT_NE(w.load(), 0u);
  std::thread sender([&] { result = SendWindowMessage(w.load(), wintest::kDoubleIt, 21); });
  owner.join();
  sender.join();
  EXPECT_EQ(result.load(), 0);
  EXPECT_EQ(SendWindowMessage(w.load(), wintest::kDoubleIt, 21), 0);  // and at once afterwards
}

TEST_F(SendThreads, GetWithARangeWaitsPastMessagesOutsideIt) {
  WindowHandle w = Create();
  ASSERT_NE(w, 0u);
  Pump();
  ASSERT_TRUE(PostWindowMessage(w, WM_USER));
  // WM_USER is already queued when this thread starts, so the ranged get below has a message it
  // must pass over while it waits for WM_USER + 1.
  std::thread poster([w] { EXPECT_TRUE(PostWindowMessage(w, WM_USER + 1, 9)); });
  Message m;
  ASSERT_EQ(GetWindowMessage(m, 0, WM_USER + 1, WM_USER + 1), 1);
  poster.join();
  EXPECT_EQ(m.wParam, 9u);
  ASSERT_TRUE(PeekWindowMessage(m));
  EXPECT_EQ(m.message, WM_USER);  // left where it was
}

// Window that AskingProc sends back to. It is set before the second thread starts and read from
// that thread.
std::atomic<WindowHandle> g_peer{0};
constexpr uint32_t kAskPeer = WM_USER + 9;

intptr_t AskingProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // With wParam 5 the peer answers 10 and this adds 1, giving the 11 the test expects. The nested
  // send runs while the peer's thread is itself waiting in a send.
  if (message == kAskPeer) return SendWindowMessage(g_peer.load(), wintest::kDoubleIt, wParam) + 1;
  return wintest::RecordingProc(window, message, wParam, lParam);
}

TEST_F(SendThreads, TwoThreadsSendingToEachOtherBothGetThrough) {
  ASSERT_TRUE(RegisterWindowClass(WindowClass{"KesAsking", &AskingProc, 0}));
  WindowHandle mine = Create();
  ASSERT_NE(mine, 0u);
  g_peer = mine;
  std::atomic<WindowHandle> theirs{0};
  std::atomic<bool> finished{false};
  Event created(true, false);
  std::thread other([&] {
    theirs = CreateWindow("KesAsking", "", WS_POPUP, 0, 0, 10, 10);
    created.Set();
    // Keeps the thread serving sends until the test is done; the window is then destroyed on the
    // thread that created it.
    PumpUntil([&] { return finished.load(); });
    DestroyWindow(theirs.load());
  });
  created.Wait();
  ASSERT_NE(theirs.load(), 0u);
  // Their procedure sends back to this thread while this thread waits.
  EXPECT_EQ(SendWindowMessage(theirs.load(), kAskPeer, 5), 11);
  // Set only after the send has returned. The join then ensures the window is gone before its
  // class is unregistered.
  finished = true;
  other.join();
  EXPECT_TRUE(UnregisterWindowClass("KesAsking"));
}

TEST_F(SendThreads, ASocketMadeReadyElsewhereReachesTheWindowAfterThePump) {
  SocketsInfo info;
  ASSERT_EQ(StartSockets({2, 0}, &info), 0);
  SocketHandle pair[2];
  ASSERT_EQ(OpenSocketPair(pair), 0);
  WindowHandle w = Create();
  ASSERT_NE(w, 0u);
  Pump();
  Recorder::Clear();
  constexpr uint32_t kSocketMessage = 0x1412;
  ASSERT_EQ(RequestSocketNotifications(pair[0], w, kSocketMessage, kFdRead | kFdClose), 0);

  std::thread writer([&] { EXPECT_EQ(Send(pair[1], "x", 1), 1); });
  Message m;
  ASSERT_EQ(GetWindowMessage(m), 1);  // the wait notices the socket
  writer.join();
  EXPECT_TRUE(Recorder::All().empty());  // nothing reached the procedure before dispatch
  EXPECT_EQ(m.window, w);
  EXPECT_EQ(m.message, kSocketMessage);
  DispatchWindowMessage(m);
  const auto seen = Recorder::Of(kSocketMessage);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].wParam, static_cast<uintptr_t>(pair[0]));
  // The low word of lParam carries the event and the high word the error, 0 here.
  EXPECT_EQ(LoWord(static_cast<uint64_t>(seen[0].lParam)), kFdRead);
  EXPECT_EQ(HiWord(static_cast<uint64_t>(seen[0].lParam)), 0u);

  // Cancelled while the handle still belongs to this socket, before it is closed.
  CancelSocketNotifications(pair[0]);
  CloseSocket(pair[0]);
  CloseSocket(pair[1]);
  StopSockets();
}

}  // namespace
