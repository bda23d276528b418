#include "gk/event.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gk/gameclock.h"
#include "gk/gkassert.h"
#include "gk/mainwindow.h"
#include "gk/messagethread.h"
#include "gk/wsastartup.h"
#include "platform/files.h"
#include "platform/msgqueue.h"
#include "platform/socketnotify.h"
#include "platform/sync.h"
#include "platform/threads.h"
#include "tests/gk/stampedlines.h"
#include "tests/support/tempdir.h"

namespace {

constexpr uintptr_t kMainWindow = 0xABC0;
using Log = std::vector<std::string>;

struct TestTimer : Timer_Event {
  TestTimer(Log* log, std::string name) : log(log), name(std::move(name)) {}
  void OnTimer(int32_t now) override {
    log->push_back(name);
    lastNow = now;
    if (onFire) onFire(*this);
  }
  Log* log;
  std::string name;
  int32_t lastNow = 0;
  std::function<void(TestTimer&)> onFire;
};

struct TestPoll : Poll_Event {
  TestPoll(Log* log, std::string name) : log(log), name(std::move(name)) {}
  void Poll() override {
    log->push_back(name);
    if (onPoll) onPoll();
  }
  Log* log;
  std::string name;
  std::function<void()> onPoll;
};

// A socket handler on one end of a local socket pair; it owns both ends.
struct TestSocket : IO_Event {
  TestSocket(Log* log, std::string name, bool* deleted = nullptr) : log(log), name(std::move(name)), deleted(deleted) {
    EXPECT_EQ(plat::OpenSocketPair(ends), 0);
    socket = ends[0];
    plat::SetNonBlocking(ends[0], true);
    plat::SetNonBlocking(ends[1], true);
  }
  ~TestSocket() override {
    plat::CloseSocket(ends[0]);
    plat::CloseSocket(ends[1]);
    if (deleted) *deleted = true;
  }
  void OnReadable() override {
    log->push_back(name + ".r");
    threads.push_back(std::this_thread::get_id());
    char buf[256];
    for (int i = 0; i < 100 && plat::Recv(socket, buf, sizeof(buf)) > 0; ++i) {
    }
    if (onRead) onRead();
  }
  void OnWritable() override {
    log->push_back(name + ".w");
    // Fills the pipe so that the socket is not writable again this pass.
    std::vector<char> chunk(65536, 'w');
    for (int i = 0; i < 1000 && plat::Send(socket, chunk.data(), chunk.size()) > 0; ++i) {
    }
    if (onWrite) onWrite();
  }
  void Feed() { ASSERT_EQ(plat::Send(ends[1], "data", 4), 4); }

  Log* log;
  std::string name;
  bool* deleted;
  plat::SocketHandle ends[2] = {plat::kInvalidSocket, plat::kInvalidSocket};
  std::vector<std::thread::id> threads;
  std::function<void()> onRead, onWrite;
};

// The reactor in a scratch folder (it deletes "winsock.log" there), with a
// published clock driven by the frozen override time.
class ReactorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_fixed_timestep = -1;
    g_fixed_time = 0;
    m_clock.emplace();
    g_game_clock = &*m_clock;
    g_main_window = kMainWindow;
    m_reactor = std::make_unique<EventManager>();
    SetAssertHook([this](const char*, unsigned, const char* expr) { m_asserts.push_back(expr); });
  }
  void TearDown() override {
    SetAssertHook(nullptr);
    m_reactor.reset();
    g_main_window = 0;
    g_game_clock = nullptr;
    g_fixed_timestep = 0;
    g_fixed_time = 0;
  }
  void Advance(int32_t ms) { g_fixed_time += ms; }
  // Adds a socket handler that the test owns.
  TestSocket* Add(std::unique_ptr<TestSocket> s, uint32_t flags) {
    TestSocket* raw = s.get();
    m_owned.push_back(std::move(s));
    m_reactor->AddIOEvent(raw);
    raw->SetFlags(flags);
    return raw;
  }
  Log WinsockLog() { return kestest::UnstampedLines("winsock.log"); }

  kestest::TempDir m_dir;
  kestest::ScopedChdir m_cd{m_dir.path()};
  std::optional<GameClock> m_clock;
  std::unique_ptr<EventManager> m_reactor;
  std::vector<std::unique_ptr<TestSocket>> m_owned;
  std::vector<std::string> m_asserts;
  Log m_log;
};

TEST_F(ReactorTest, TimersFireInDueOrderThenFifo) {
  TestTimer a(&m_log, "a"), b(&m_log, "b"), c(&m_log, "c");
  a.Schedule(10);
  b.Schedule(10);
  c.Schedule(5);
  m_reactor->ProcessEvents();
  EXPECT_TRUE(m_log.empty());
  Advance(10);
  m_reactor->ProcessEvents();
  EXPECT_EQ(m_log, (Log{"c", "a", "b"}));
  EXPECT_EQ(a.lastNow, 10);
  EXPECT_FALSE(a.IsScheduled());
  EXPECT_EQ(m_reactor->TimerCount(), 0u);
}

TEST_F(ReactorTest, TimersOrderAcrossTheWrap) {
  m_clock->Reset(static_cast<int32_t>(0xFFFFFFE0u));  // 32 ms before the wrap
  TestTimer after(&m_log, "after"), before(&m_log, "before");
  after.Schedule(48);   // due 0x00000010
  before.Schedule(16);  // due 0xFFFFFFF0
  m_reactor->ProcessEvents();
  EXPECT_TRUE(m_log.empty());  // the one past the wrap is not overdue
  Advance(16);
  m_reactor->ProcessEvents();
  EXPECT_EQ(m_log, Log{"before"});
  Advance(31);
  m_reactor->ProcessEvents();
  EXPECT_EQ(m_log, Log{"before"});
  Advance(100);
  m_reactor->ProcessEvents();
  EXPECT_EQ(m_log, (Log{"before", "after"}));
}

TEST_F(ReactorTest, TimerWorkStopsAfterTwoSecondsOfGameTime) {
  TestTimer slow(&m_log, "slow"), x(&m_log, "x"), y(&m_log, "y");
  slow.onFire = [this](TestTimer&) { Advance(2500); };
  slow.Schedule(0);
  x.Schedule(0);
  y.Schedule(0);
  m_reactor->ProcessEvents();
  EXPECT_EQ(m_log, Log{"slow"});
  m_reactor->ProcessEvents();
  EXPECT_EQ(m_log, (Log{"slow", "x", "y"}));
}

TEST_F(ReactorTest, HandlerReschedulesAndTimersCancel) {
  TestTimer again(&m_log, "again"), cancelled(&m_log, "cancelled");
  again.onFire = [](TestTimer& t) { t.Schedule(100); };
  again.Schedule(0);
  cancelled.Schedule(0);
  cancelled.Cancel();
  auto dropped = std::make_unique<TestTimer>(&m_log, "dropped");
  dropped->Schedule(0);
  dropped.reset();  // leaves the map with its object
  for (int i = 0; i < 3; ++i) {
    m_reactor->ProcessEvents();
    Advance(50);
  }
  EXPECT_EQ(m_log, (Log{"again", "again"}));  // at 0 and at 100
  EXPECT_TRUE(again.IsScheduled());
}

TEST_F(ReactorTest, TimersWithoutOrOutlivingTheReactor) {
  TestTimer bound(&m_log, "bound");
  bound.Schedule(10);
  m_reactor.reset();
  EXPECT_FALSE(bound.IsScheduled());
  EXPECT_EQ(bound.Reactor(), nullptr);
  TestTimer orphan(&m_log, "orphan");
  orphan.Schedule(10);
  bound.Schedule(10);
  EXPECT_FALSE(orphan.IsScheduled());
  EXPECT_EQ(m_asserts.size(), 2u);
}

TEST_F(ReactorTest, PollsRunFirstAndSurviveRemovals) {
  TestPoll a(&m_log, "a"), c(&m_log, "c");
  auto b = std::make_unique<TestPoll>(&m_log, "b");
  TestTimer t(&m_log, "timer");
  t.Schedule(0);
  m_reactor->AddPollEvent(&a);
  m_reactor->AddPollEvent(b.get());
  m_reactor->AddPollEvent(&c);
  a.onPoll = [&] { b.reset(); };  // removes the one the pass visits next
  m_reactor->ProcessEvents();
  EXPECT_EQ(m_log, (Log{"a", "c", "timer"}));
  EXPECT_EQ(m_reactor->PollCount(), 2u);
  c.onPoll = [&] { m_reactor->RemovePollEvent(&c); };
  m_reactor->ProcessEvents();
  m_reactor->ProcessEvents();
  EXPECT_EQ(m_log, (Log{"a", "c", "timer", "a", "c", "a"}));
}

// A Poll may run a pass of its own (a modal dialog runs the frame loop). That
// pass skips the Poll under way; a removal it makes moves the outer pass on
// too, which then goes on with the polls after the one it was in.
TEST_F(ReactorTest, APassNestedInAPollLeavesTheOuterPassItsPolls) {
  TestPoll a(&m_log, "a"), b(&m_log, "b"), d(&m_log, "d");
  auto c = std::make_unique<TestPoll>(&m_log, "c");
  for (TestPoll* p : {&a, &b, c.get(), &d}) m_reactor->AddPollEvent(p);
  int nested = 0;
  b.onPoll = [&] {
    if (nested++ > 0) return;
    m_log.push_back("(");
    m_reactor->ProcessEvents();
    m_log.push_back(")");
  };
  // In the nested pass: removes the poll the outer pass visits next.
  a.onPoll = [&] {
    if (nested == 1) c.reset();
  };
  m_reactor->ProcessEvents();
  EXPECT_EQ(m_log, (Log{"a", "b", "(", "a", "d", ")", "d"}));
  m_log.clear();
  m_reactor->ProcessEvents();
  EXPECT_EQ(m_log, (Log{"a", "b", "d"}));
}

// A socket handler may run a pass of its own. That pass does not call the
// handler under way again, by select or by a socket message, whatever its
// socket holds meanwhile; it serves the other sockets, and the socket is
// served again once its handler has returned. An event that reads while it
// reads is served by the nested pass too.
TEST_F(ReactorTest, APassNestedInASocketHandlerLeavesThatHandlerAlone) {
  struct Case {
    bool readsWhileReading;
    Log log;
  } cases[] = {{false, {"A.r", "(", "B.r", ")", "A.r"}}, {true, {"A.r", "(", "A.r", "B.r", ")"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.readsWhileReading);
    m_log.clear();
    TestSocket* a = Add(std::make_unique<TestSocket>(&m_log, "A"), kWantRead);
    TestSocket* b = Add(std::make_unique<TestSocket>(&m_log, "B"), kWantRead);
    a->readsWhileReading = c.readsWhileReading;
    a->Feed();
    int calls = 0;
    a->onRead = [&] {
      if (calls++ > 0) return;
      // More for A, which its handler has not read.
      a->Feed();
      b->Feed();
      m_log.push_back("(");
      DispatchSocketMessage(kMainWindow, a->socket, plat::kFdRead);
      m_reactor->ProcessEvents();
      m_log.push_back(")");
    };
    m_reactor->ProcessEvents();
    EXPECT_EQ(m_log, c.log);
    a->onRead = nullptr;
    a->SetFlags(0);
    b->SetFlags(0);
  }
}

// An event marked for deletion while its handler runs a nested pass is not
// deleted by that pass, which the handler is still in: the next round after
// the handler has returned deletes it.
TEST_F(ReactorTest, AnEventMarkedInItsOwnHandlerGoesAfterTheHandler) {
  bool deleted = false;
  bool deletedInside = true;
  auto* x = new TestSocket(&m_log, "X", &deleted);
  m_reactor->AddIOEvent(x);
  x->SetFlags(kWantRead);
  x->Feed();
  x->onRead = [&] {
    x->SetFlags(0);
    x->deletePending = 1;
    m_reactor->ProcessEvents();
    deletedInside = deleted;
  };
  m_reactor->ProcessEvents();
  EXPECT_FALSE(deletedInside);
  EXPECT_TRUE(deleted);
  EXPECT_EQ(m_reactor->SocketCount(), 0u);
  EXPECT_EQ(m_log, Log{"X.r"});
}

TEST_F(ReactorTest, EachReadyDirectionServedOncePerRoundAcrossRestarts) {
  bool cDeleted = false;
  TestSocket* a = Add(std::make_unique<TestSocket>(&m_log, "A"), kWantRead | kWantWrite);
  TestSocket* b = Add(std::make_unique<TestSocket>(&m_log, "B"), kWantRead | kWantWrite);
  auto* c = new TestSocket(&m_log, "C", &cDeleted);
  m_reactor->AddIOEvent(c);
  c->SetFlags(kWantRead | kWantWrite);
  for (TestSocket* s : {a, b, c}) s->Feed();
  auto d = std::make_unique<TestSocket>(&m_log, "D");
  d->Feed();
  TestSocket* dRaw = d.get();
  a->onWrite = [&] {
    if (dRaw->Reactor()) return;
    m_owned.push_back(std::move(d));
    m_reactor->AddIOEvent(dRaw);
    dRaw->SetFlags(kWantRead);
  };
  b->onRead = [&] {
    m_reactor->RemoveIOEvent(c);
    delete c;
  };
  m_reactor->ProcessEvents();
  // Round one: A.w restarts the walk, A.r and B are served once each, B.r
  // restarts it again, C is gone before its turn and D was not in the round.
  // Round two serves D.
  EXPECT_EQ(m_log, (Log{"A.w", "A.r", "B.w", "B.r", "D.r"}));
  EXPECT_TRUE(cDeleted);
  EXPECT_EQ(m_reactor->SocketCount(), 3u);
}

TEST_F(ReactorTest, MarkedEventIsDeletedUnserved) {
  bool xDeleted = false, yDeleted = false;
  TestSocket* z = Add(std::make_unique<TestSocket>(&m_log, "Z"), kWantRead);
  auto* y = new TestSocket(&m_log, "Y", &yDeleted);
  auto* x = new TestSocket(&m_log, "X", &xDeleted);
  for (TestSocket* s : {y, x}) {
    m_reactor->AddIOEvent(s);
    s->SetFlags(kWantRead);
  }
  for (TestSocket* s : {z, y, x}) s->Feed();
  x->deletePending = 1;  // ready, but marked before the pass
  z->onRead = [y] {      // Y is ready in the same round, after Z
    y->SetFlags(0);
    y->deletePending = 1;
  };
  m_reactor->ProcessEvents();
  EXPECT_EQ(m_log, Log{"Z.r"});
  EXPECT_TRUE(xDeleted);
  EXPECT_TRUE(yDeleted);  // at the start of the round after its marking
  EXPECT_EQ(m_reactor->SocketCount(), 1u);
}

TEST_F(ReactorTest, SixtyFifthReaderWaitsForTheNextRound) {
  TestTimer marker(&m_log, "next round");
  std::vector<TestSocket*> readers;
  for (int i = 0; i < 65; ++i) {
    std::string name = "R";
    name += std::to_string(i);
    TestSocket* s = Add(std::make_unique<TestSocket>(&m_log, name), kWantRead);
    s->onRead = [s] { s->SetFlags(0); };
    s->Feed();
    readers.push_back(s);
  }
  readers[0]->onRead = [&] {
    readers[0]->SetFlags(0);
    marker.Schedule(0);  // fires when the next round starts
  };
  m_reactor->ProcessEvents();
  ASSERT_EQ(m_log.size(), 66u);
  EXPECT_EQ(m_log[63], "R63.r");
  EXPECT_EQ(m_log[64], "next round");
  EXPECT_EQ(m_log[65], "R64.r");
}

// A handler that does no I/O: its socket stays as ready as it was.
struct IdleHandler : IO_Event {
  explicit IdleHandler(plat::SocketHandle s) { socket = s; }
  void OnReadable() override { ++reads; }
  void OnWritable() override {
    ++writes;
    if (onWrite) onWrite();
  }
  int reads = 0, writes = 0;
  std::function<void()> onWrite;
};

TEST_F(ReactorTest, SocketsLeftReadyCostBoundedRoundsPerPass) {
  // One end with unread data and free room stays readable and writable for
  // good; a timer and a socket fed during the pass are still served.
  TestSocket* pair = Add(std::make_unique<TestSocket>(&m_log, "pair"), 0);
  pair->Feed();
  IdleHandler idle(pair->socket);
  m_reactor->AddIOEvent(&idle);
  idle.SetFlags(kWantRead | kWantWrite);
  TestSocket* late = Add(std::make_unique<TestSocket>(&m_log, "late"), kWantRead);
  TestTimer timer(&m_log, "timer");
  timer.Schedule(5);
  idle.onWrite = [&] {
    if (idle.writes != 3) return;
    late->Feed();
    Advance(5);
  };
  for (int frame = 1; frame <= 3; ++frame) {
    m_reactor->ProcessEvents();  // returns although the socket stays ready
    EXPECT_EQ(idle.reads, frame * kMaxRoundsPerPass);
    EXPECT_EQ(idle.writes, frame * kMaxRoundsPerPass);
    Advance(16);
  }
  EXPECT_EQ(m_log, (Log{"timer", "late.r"}));
  m_reactor->RemoveIOEvent(&idle);
}

TEST_F(ReactorTest, PollErrorIsLoggedAndEndsThePass) {
  TestSocket* ok = Add(std::make_unique<TestSocket>(&m_log, "ok"), kWantRead);
  ok->Feed();
  TestSocket* broken = Add(std::make_unique<TestSocket>(&m_log, "broken"), kWantRead);
  broken->socket = 19000;  // no open descriptor
  m_reactor->ProcessEvents();
  EXPECT_TRUE(m_log.empty());
  EXPECT_EQ(WinsockLog(), Log{std::string("event:(500): ") + WinsockErrorText(10038)});
  broken->SetFlags(0);
  m_reactor->ProcessEvents();
  EXPECT_EQ(m_log, Log{"ok.r"});
}

TEST_F(ReactorTest, FlagsRegisterTheWindowNotifications) {
  TestSocket* s = Add(std::make_unique<TestSocket>(&m_log, "S"), 0);
  s->asyncSelect = 1;
  struct Case {
    uint32_t flags;
    uint32_t mask;
  } cases[] = {{kWantRead, 0x29}, {kWantRead | kWantWrite, 0x3B}, {kWantWrite, 0x32}, {0, 0}, {kWantRead, 0x29}};
  for (const Case& c : cases) {
    s->SetFlags(c.flags);
    EXPECT_EQ(s->wantFlags, c.flags);
    EXPECT_EQ(plat::SocketNotificationMask(s->socket), c.mask) << c.flags;
  }
  // Without the flag nothing is registered; a closed socket is logged.
  TestSocket* plain = Add(std::make_unique<TestSocket>(&m_log, "P"), kWantRead);
  EXPECT_EQ(plat::SocketNotificationMask(plain->socket), 0u);
  TestSocket* gone = Add(std::make_unique<TestSocket>(&m_log, "G"), 0);
  gone->asyncSelect = 1;
  gone->socket = 19000;
  gone->SetFlags(kWantRead);
  EXPECT_EQ(WinsockLog(), Log{std::string("event:(134): ") + WinsockErrorText(10038)});
}

TEST_F(ReactorTest, SocketMessagesServeTheFirstListedEvent) {
  TestSocket* both = Add(std::make_unique<TestSocket>(&m_log, "B"), kWantRead | kWantWrite);
  struct Case {
    uint32_t event;
    const char* call;
  } cases[] = {{plat::kFdRead, "B.r"},
               {plat::kFdAccept, "B.r"},
               {plat::kFdClose, "B.r"},
               {plat::kFdWrite, "B.w"},
               {plat::kFdConnect, "B.w"},
               {plat::kFdOob, nullptr},
               {64, nullptr}};
  for (const Case& c : cases) {
    m_log.clear();
    DispatchSocketMessage(kMainWindow, both->socket, c.event);
    EXPECT_EQ(m_log, c.call ? Log{c.call} : Log{}) << c.event;
  }
  m_log.clear();
  DispatchSocketMessage(kMainWindow + 1, both->socket, plat::kFdRead);  // another window
  DispatchSocketMessage(kMainWindow, 19000, plat::kFdRead);             // nobody's socket
  // A second event on the same socket is never reached; the first does not
  // want to write, so a write event does nothing.
  TestSocket* writeOnly = Add(std::make_unique<TestSocket>(&m_log, "W"), kWantWrite);
  TestSocket* second = Add(std::make_unique<TestSocket>(&m_log, "second"), kWantRead | kWantWrite);
  second->socket = writeOnly->socket;
  DispatchSocketMessage(kMainWindow, writeOnly->socket, plat::kFdRead);
  EXPECT_TRUE(m_log.empty());
  second->socket = second->ends[0];
  m_reactor.reset();
  DispatchSocketMessage(kMainWindow, both->socket, plat::kFdRead);  // no reactor
  EXPECT_TRUE(m_log.empty());
}

TEST_F(ReactorTest, NotificationsFromTheWindowThreadRunOnTheGameThread) {
  TestSocket* s = Add(std::make_unique<TestSocket>(&m_log, "S"), 0);
  s->asyncSelect = 1;
  s->SetFlags(kWantRead);
  s->Feed();
  plat::Event delivered(true);
  std::thread::id windowThreadId;
  plat::Thread windowThread;
  windowThread.Start([&] {
    windowThreadId = std::this_thread::get_id();
    std::vector<plat::SocketNotification> got;
    plat::CollectSocketNotifications(got);
    for (const auto& n : got) {
      if (n.message == kSocketMessage) DispatchSocketMessage(n.window, n.socket, n.event);
    }
    delivered.Set();
    return static_cast<uint32_t>(got.size());
  });
  ASSERT_TRUE(delivered.Wait());
  EXPECT_EQ(windowThread.Join(), 1u);
  EXPECT_TRUE(m_log.empty());  // nothing ran on the window thread
  char buf[8];
  ASSERT_EQ(plat::Recv(s->socket, buf, sizeof(buf)), 4);  // only the hand-over can serve it now
  m_reactor->ProcessEvents();
  EXPECT_EQ(m_log, Log{"S.r"});
  ASSERT_EQ(s->threads.size(), 1u);
  EXPECT_EQ(s->threads[0], std::this_thread::get_id());
  EXPECT_NE(s->threads[0], windowThreadId);

  DispatchSocketMessage(kMainWindow, s->socket, plat::kFdRead);  // on the game thread: at once
  EXPECT_EQ(m_log, (Log{"S.r", "S.r"}));
}

TEST_F(ReactorTest, ReactorLetsGoOfEverythingStillListed) {
  bool deleted = false;
  auto* marked = new TestSocket(&m_log, "M", &deleted);
  m_reactor->AddIOEvent(marked);
  marked->deletePending = 1;
  auto kept = std::make_unique<TestSocket>(&m_log, "K");
  m_reactor->AddIOEvent(kept.get());
  TestPoll poll(&m_log, "p");
  m_reactor->AddPollEvent(&poll);
  m_reactor.reset();
  EXPECT_TRUE(deleted);
  EXPECT_EQ(kept->Reactor(), nullptr);
  EXPECT_EQ(g_event_manager.load(), nullptr);
}

uint32_t CountMessages(void* argument) {
  auto* got = static_cast<std::vector<uint32_t>*>(argument);
  plat::Message m;
  for (int i = 0; i < 10 && plat::WaitThreadMessage(m); ++i) {
    got->push_back(m.message);
    if (m.message == 1026) return 7;
  }
  return 0;
}

TEST(MessageThread, MessagePostedRightAfterStartIsNotLost) {
  for (int round = 0; round < 20; ++round) {
    std::vector<uint32_t> got;
    plat::Event started(true, false);
    ThreadStartRecord record{&CountMessages, &got, &started};
    plat::Thread thread;
    thread.Start([&record] { return RunThreadWithMessageQueue(&record); });
    ASSERT_TRUE(started.Wait());
    ASSERT_TRUE(plat::PostToThread(thread.Id(), {0, 1025, 0, 0}));
    ASSERT_TRUE(plat::PostToThread(thread.Id(), {0, 1026, 0, 0}));
    EXPECT_EQ(thread.Join(), 7u);
    EXPECT_EQ(got, (std::vector<uint32_t>{1025, 1026}));
  }
}

}  // namespace
