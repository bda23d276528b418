/*
 * Tests that changes on a socket are told as queued notifications carrying a window, a message and
 * one event. The fixture starts the socket layer and opens a connected pair; a test registers one
 * end with an event mask, causes traffic from the other end, and reads back what one collection
 * tells. An event already told stays silent until a call re-arms it: a receive for read, a refused
 * send for write, an accept for accept. The notification queue outlives a single test, so the
 * fixture empties it at the end, and the queue test, which uses no sockets, empties it itself.
 */
#include "platform/socketnotify.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/threads.h"
#include "tests/support/hangbound.h"

namespace {

// Arbitrary values: Collect only checks that they come back unchanged.
constexpr uintptr_t kWindow = 0x5150;
constexpr uint32_t kMessage = 0x1412;

// Owns both ends of the pair. A test that closes an end itself must set its slot to
// kInvalidSocket, or TearDown would close that number again, perhaps after the system has given it
// to another descriptor.
class SocketNotifyTest : public ::testing::Test {
 protected:
  // A failed assertion here makes gtest skip the test body but still run TearDown, which is why
  // m_pair starts out holding invalid handles.
  void SetUp() override {
    plat::SocketsInfo info;
    ASSERT_EQ(plat::StartSockets({2, 0}, &info), 0);
    ASSERT_EQ(plat::OpenSocketPair(m_pair), 0);
  }
  // The sockets are closed while the layer is still started, and the queue is emptied last so that
  // nothing left over reaches the next test.
  void TearDown() override {
    for (plat::SocketHandle s : m_pair) plat::CloseSocket(s);
    plat::StopSockets();
    plat::ClearSocketNotificationQueue();
  }
  // The events told for one socket by one collection.
  static std::vector<uint32_t> Collect(plat::SocketHandle socket) {
    std::vector<plat::SocketNotification> all;
    plat::CollectSocketNotifications(all);
    std::vector<uint32_t> events;
    for (const auto& n : all) {
      EXPECT_EQ(n.window, kWindow);
      EXPECT_EQ(n.message, kMessage);
      // Events of other sockets are dropped here although they now count as told. A test that
      // watches two sockets at once has to sort both out of a single collection, as
      // ConnectAndAcceptOnLoopback does.
      if (n.socket == socket) events.push_back(n.event);
    }
    return events;
  }
  using Events = std::vector<uint32_t>;
  plat::SocketHandle m_pair[2] = {plat::kInvalidSocket, plat::kInvalidSocket};
};

TEST_F(SocketNotifyTest, ReadIsToldAgainOnlyAfterAReceive) {
  plat::SocketHandle s = m_pair[0];
  // This mask does not ask for write: the new pair has room to send, yet the first collection is
  // empty.
  ASSERT_EQ(plat::RequestSocketNotifications(s, kWindow, kMessage, 0x29), 0);
  EXPECT_EQ(plat::SocketNotificationMask(s), 0x29u);
  EXPECT_EQ(Collect(s), Events{});

  ASSERT_EQ(plat::Send(m_pair[1], "ab", 2), 2);
  EXPECT_EQ(Collect(s), Events{plat::kFdRead});
  EXPECT_EQ(Collect(s), Events{});  // data still waiting, but already told
  char c;
  ASSERT_EQ(plat::Recv(s, &c, 1), 1);
  EXPECT_EQ(Collect(s), Events{plat::kFdRead});  // one byte left

  // The peer closes while one byte is still unread. Receiving that byte re-arms read, and since
  // end of stream also counts as readable, the next collection tells read and then close.
  plat::CloseSocket(m_pair[1]);
  m_pair[1] = plat::kInvalidSocket;
  ASSERT_EQ(plat::Recv(s, &c, 1), 1);
  EXPECT_EQ(Collect(s), (Events{plat::kFdRead, plat::kFdClose}));
  // A receive that returns 0 re-arms read as well, so read is told once more at end of stream.
  ASSERT_EQ(plat::Recv(s, &c, 1), 0);
  EXPECT_EQ(Collect(s), Events{plat::kFdRead});  // the close is told once
}

TEST_F(SocketNotifyTest, WriteIsToldAgainAfterABlockedSend) {
  plat::SocketHandle s = m_pair[0];
  ASSERT_EQ(plat::RequestSocketNotifications(s, kWindow, kMessage, 0x32), 0);
  // An empty send buffer has room, so write is told without any send before it.
  EXPECT_EQ(Collect(s), Events{plat::kFdWrite});
  EXPECT_EQ(Collect(s), Events{});
  // Registration made the socket non-blocking: fill it until it refuses.
  std::vector<char> chunk(65536, 'q');
  int sent = 0;
  // Stops at the first refused send. The bound of 1000 rounds allows about 65 MB, and the
  // assertion below fails if the socket took all of it.
  for (int i = 0; i < 1000 && sent >= 0; ++i) sent = plat::Send(s, chunk.data(), chunk.size());
  ASSERT_EQ(sent, -1);
  EXPECT_EQ(plat::LastSocketError(), 10035);
  EXPECT_EQ(Collect(s), Events{});  // no room yet
  // The peer must not block, or the draining loop would hang on its last receive instead of
  // ending.
  plat::SetNonBlocking(m_pair[1], true);
  for (int i = 0; i < 1000 && plat::Recv(m_pair[1], chunk.data(), chunk.size()) > 0; ++i) {
  }
  // The refused send re-armed write and the draining made room, so it is told without another
  // send.
  EXPECT_EQ(Collect(s), Events{plat::kFdWrite});
}

TEST_F(SocketNotifyTest, CancelledByEmptyMaskAndByClosing) {
  plat::SocketHandle s = m_pair[0];
  ASSERT_EQ(plat::RequestSocketNotifications(s, kWindow, kMessage, 0x3B), 0);
  // A new request replaces the earlier one, so an empty mask leaves nothing registered and the
  // byte sent below goes untold.
  ASSERT_EQ(plat::RequestSocketNotifications(s, kWindow, 0, 0), 0);
  EXPECT_EQ(plat::SocketNotificationMask(s), 0u);
  ASSERT_EQ(plat::Send(m_pair[1], "a", 1), 1);
  EXPECT_EQ(Collect(s), Events{});

  ASSERT_EQ(plat::RequestSocketNotifications(s, kWindow, kMessage, 0x29), 0);
  // Closing drops the registration too. The old handle value in s then reads as mask 0 and cannot
  // be registered again.
  plat::CloseSocket(s);
  m_pair[0] = plat::kInvalidSocket;
  EXPECT_EQ(plat::SocketNotificationMask(s), 0u);
  EXPECT_EQ(plat::RequestSocketNotifications(s, kWindow, kMessage, 0x29), -1);
  EXPECT_EQ(plat::LastSocketError(), 10038);
}

TEST_F(SocketNotifyTest, ConnectAndAcceptOnLoopback) {
  plat::SocketHandle listener = plat::OpenSocket(plat::AddressFamily::kIPv4, plat::SocketType::kStream);
  // Port 0 lets the kernel pick a free port; LocalAddress reads back which one, for the clients to
  // connect to.
  ASSERT_EQ(plat::Bind(listener, plat::SocketAddress::IPv4Loopback(0)), 0);
  ASSERT_EQ(plat::Listen(listener, 4), 0);
  plat::SocketAddress at;
  plat::LocalAddress(listener, &at);
  ASSERT_EQ(plat::RequestSocketNotifications(listener, kWindow, kMessage, 0x29), 0);

  plat::SocketHandle client = plat::OpenSocket(plat::AddressFamily::kIPv4, plat::SocketType::kStream);
  ASSERT_EQ(plat::RequestSocketNotifications(client, kWindow, kMessage, 0x32 | 0x29), 0);
  EXPECT_EQ(Collect(client), Events{});  // not connecting yet: nothing to tell
  // The result is not checked: registration made the client non-blocking, so the connect may still
  // be under way on return.
  plat::Connect(client, at);

  // Waits for the kernel to finish the handshake (bounded only to tell a
  // hang).
  Events c, l;
  // The two ends may become ready in different rounds, so events add up in c and l until both have
  // some.
  for (const kestest::HangDeadline deadline; (c.empty() || l.empty()) && !deadline.Passed();) {
    plat::PollItem items[2] = {{client, plat::kPollWrite, 0}, {listener, plat::kPollRead, 0}};
    plat::PollSockets(items, 2, deadline.SliceMs(1));
    std::vector<plat::SocketNotification> all;
    plat::CollectSocketNotifications(all);
    for (const auto& n : all) (n.socket == client ? c : l).push_back(n.event);
  }
  EXPECT_EQ(c, (Events{plat::kFdConnect, plat::kFdWrite}));
  EXPECT_EQ(l, Events{plat::kFdAccept});

  // This client is not registered. Waiting until it is writable makes sure its connection is
  // queued at the listener before the collection that must stay silent.
  plat::SocketHandle second = plat::OpenSocket(plat::AddressFamily::kIPv4, plat::SocketType::kStream);
  plat::SetNonBlocking(second, true);
  plat::Connect(second, at);
  plat::PollItem wait{second, plat::kPollWrite, 0};
  plat::PollSockets(&wait, 1, static_cast<int>(kestest::kHangBoundMs));
  EXPECT_EQ(Collect(listener), Events{});  // not told again before an accept
  plat::SocketHandle accepted = plat::Accept(listener, nullptr);
  EXPECT_NE(accepted, plat::kInvalidSocket);
  EXPECT_EQ(Collect(listener), Events{plat::kFdAccept});  // the second one waits
  // These handles are not in m_pair, so TearDown would not close them.
  for (plat::SocketHandle s : {listener, client, second, accepted}) plat::CloseSocket(s);
}

TEST(SocketNotifyQueue, OrderLimitAndManyProducers) {
  plat::ClearSocketNotificationQueue();
  constexpr int kThreads = 4, kEach = 500;
  std::vector<plat::Thread> producers(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    producers[t].Start([t] {
      for (int i = 0; i < kEach; ++i) {
        // The socket field carries the producer's number and the event field its running count,
        // which lets the reader check the order.
        plat::PostSocketNotification({kWindow, kMessage, t, static_cast<uint32_t>(i)});
      }
      return 0u;
    });
  }
  std::vector<plat::SocketNotification> got;
  // All producers are joined first, so one take must return all 4 * 500 = 2000 entries.
  for (auto& p : producers) p.Join();
  EXPECT_EQ(plat::TakeSocketNotifications(got), size_t{kThreads * kEach});
  std::vector<uint32_t> next(kThreads, 0);
  // Producers may interleave freely; only the counts of one producer must rise by one from 0.
  for (const auto& n : got) EXPECT_EQ(n.event, next[n.socket]++);  // each producer's order kept

  // The take above left the queue empty, so exactly the limit fits. The entries are identical,
  // which also shows that duplicates are not merged.
  for (size_t i = 0; i < plat::kSocketNotificationQueueLimit; ++i) {
    ASSERT_TRUE(plat::PostSocketNotification({kWindow, kMessage, 1, 1}));
  }
  EXPECT_FALSE(plat::PostSocketNotification({kWindow, kMessage, 1, 1}));
  plat::ClearSocketNotificationQueue();
  got.clear();
  EXPECT_EQ(plat::TakeSocketNotifications(got), 0u);
}

}  // namespace
