/*
 * Tests the socket layer on real loopback sockets: addresses, start counting, datagrams, streams,
 * refused connects and polling. Failing calls return -1 and leave a code in LastSocketError, which
 * the errno table test pins down. The SocketTest fixture starts the layer, records opened handles
 * through Keep, and closes them before it stops the layer. Starts are counted for the whole
 * process and SocketStartup expects to begin at zero, so a start anywhere needs its matching stop.
 */
#include "platform/sockets.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "tests/support/hangbound.h"
#include "tests/support/refusingport.h"

namespace {

// Starts the socket layer for one test and closes what the test opened.
class SocketTest : public ::testing::Test {
 protected:
  // TearDown gives this start back; the two must stay paired.
  void SetUp() override {
    plat::SocketsInfo info;
    ASSERT_EQ(plat::StartSockets({2, 0}, &info), 0);
  }
  void TearDown() override {
    for (plat::SocketHandle s : m_open) plat::CloseSocket(s);
    plat::StopSockets();
  }
  // Returns the handle so that it can wrap the opening call; an invalid one is reported but not
  // recorded. A test that closes a kept handle itself must also take it out of m_open, or TearDown
  // closes the same number a second time.
  plat::SocketHandle Keep(plat::SocketHandle s) {
    EXPECT_NE(s, plat::kInvalidSocket) << plat::LastSocketError();
    if (s != plat::kInvalidSocket) m_open.push_back(s);
    return s;
  }
  // A non-blocking UDP socket bound to an ephemeral loopback port.
  plat::SocketHandle Udp(plat::SocketAddress* bound) {
    plat::SocketHandle s = Keep(plat::OpenSocket(plat::AddressFamily::kIPv4, plat::SocketType::kDatagram));
    EXPECT_EQ(plat::SetNonBlocking(s, true), 0);
    // Port 0 asks the kernel for a free port, so tests running side by side do not collide; the
    // real port comes back through bound.
    EXPECT_EQ(plat::Bind(s, plat::SocketAddress::IPv4Loopback(0)), 0);
    EXPECT_EQ(plat::LocalAddress(s, bound), 0);
    return s;
  }
  // A listening TCP socket on an ephemeral loopback port.
  plat::SocketHandle Listener(plat::SocketAddress* bound) {
    // Unlike the sockets from Udp, this one stays blocking, so wait for it to be readable before
    // calling Accept or a missing connection hangs the test.
    plat::SocketHandle s = Keep(plat::OpenSocket(plat::AddressFamily::kIPv4, plat::SocketType::kStream));
    EXPECT_EQ(plat::Bind(s, plat::SocketAddress::IPv4Loopback(0)), 0);
    EXPECT_EQ(plat::Listen(s, 4), 0);
    EXPECT_EQ(plat::LocalAddress(s, bound), 0);
    return s;
  }
  // Waits for one direction of one socket (bounded only to tell a hang).
  static bool WaitReady(plat::SocketHandle s, uint16_t want) {
    plat::PollItem item{s, want, 0};
    // True only when the wanted direction is the sole thing reported: an extra bit in ready makes
    // it false, as does a timeout.
    return plat::PollSockets(&item, 1, static_cast<int>(kestest::kHangBoundMs)) == 1 && item.ready == want;
  }

  std::vector<plat::SocketHandle> m_open;
};

TEST(SocketErrors, ErrnoTable) {
  struct Case {
    int err;
    int code;
  } cases[] = {
      {0, 0},
      {EWOULDBLOCK, 10035},
      {EAGAIN, 10035},
      {EINPROGRESS, 10035},
      {EALREADY, 10037},
      {ECONNRESET, 10054},
      {EPIPE, 10054},
      {ECONNREFUSED, 10061},
      {ETIMEDOUT, 10060},
      {EMSGSIZE, 10040},
      {EACCES, 10013},
      {EFAULT, 10014},
      {EINVAL, 10022},
      {EMFILE, 10024},
      {ENOTSOCK, 10038},
      {EBADF, 10038},
      {EPROTOTYPE, 10041},
      {EPROTONOSUPPORT, 10043},
      {ESOCKTNOSUPPORT, 10044},
      {EAFNOSUPPORT, 10047},
      {EADDRINUSE, 10048},
      {ENETDOWN, 10050},
      {ENOBUFS, 10055},
      {ENOTCONN, 10057},
      {EHOSTUNREACH, 10065},
      {ENOENT, 20000 + ENOENT},  // no Windows counterpart: kept apart
  };
  // Several errnos share one code: EINPROGRESS gives 10035 just as EAGAIN does, so a connect under
  // way looks like any call that would block. An errno without a counterpart is added to 20000, so
  // ENOENT, which is 2 on Linux, gives 20002.
  for (const Case& c : cases) EXPECT_EQ(plat::SocketErrorFromErrno(c.err), c.code) << "errno " << c.err;
}

TEST(SocketAddresses, FamiliesPortsAndText) {
  struct Case {
    plat::SocketAddress address;
    plat::AddressFamily family;
    uint32_t length;
    const char* text;
  } cases[] = {
      {plat::SocketAddress::IPv4Loopback(80), plat::AddressFamily::kIPv4, 16, "127.0.0.1:80"},
      {plat::SocketAddress::IPv4Any(21141), plat::AddressFamily::kIPv4, 16, "0.0.0.0:21141"},
      {plat::SocketAddress::IPv6Loopback(443), plat::AddressFamily::kIPv6, 28, "[::1]:443"},
      {plat::SocketAddress{}, plat::AddressFamily::kUnspecified, 0, ""},
  };
  // The lengths 16 and 28 are the sizes of sockaddr_in and sockaddr_in6. The copy goes through the
  // native bytes and must name the same endpoint, which holds for the empty address of length 0
  // too.
  for (const Case& c : cases) {
    EXPECT_EQ(c.address.Family(), c.family) << c.text;
    EXPECT_EQ(c.address.length, c.length) << c.text;
    EXPECT_EQ(c.address.ToString(), c.text);
    plat::SocketAddress copy = plat::SocketAddress::FromNative(c.address.Native(), c.address.length);
    EXPECT_TRUE(copy.SameEndpoint(c.address)) << c.text;
  }
  // A different port or a different family is enough to make two endpoints differ.
  EXPECT_FALSE(cases[0].address.SameEndpoint(plat::SocketAddress::IPv4Loopback(81)));
  EXPECT_FALSE(cases[0].address.SameEndpoint(cases[2].address));
  // sockaddr_storage holds 128 bytes on Linux; a length one past that gives an empty address.
  EXPECT_TRUE(plat::SocketAddress::FromNative(cases[0].address.Native(), 129).IsEmpty());
}

TEST(SocketStartup, MatchedCountersAndVersion) {
  // Needs a process with no start outstanding, since the calls below must fail for want of one.
  EXPECT_EQ(plat::SocketsStartCount(), 0);
  EXPECT_EQ(plat::OpenSocket(plat::AddressFamily::kIPv4, plat::SocketType::kDatagram), plat::kInvalidSocket);
  EXPECT_EQ(plat::LastSocketError(), 10093);
  // StopSockets returns the code itself, not -1 like the socket calls.
  EXPECT_EQ(plat::StopSockets(), 10093);

  plat::SocketsInfo info;
  ASSERT_EQ(plat::StartSockets({2, 0}, &info), 0);
  // The second start only raises the count, so the first stop below leaves the layer usable and
  // the second one ends it.
  ASSERT_EQ(plat::StartSockets({2, 0}, &info), 0);
  EXPECT_EQ(info.version.major, 2);
  EXPECT_EQ(info.version.minor, 0);
  EXPECT_EQ(info.highVersion.major, 2);
  EXPECT_EQ(plat::StopSockets(), 0);
  plat::SocketHandle s = plat::OpenSocket(plat::AddressFamily::kIPv4, plat::SocketType::kDatagram);
  EXPECT_NE(s, plat::kInvalidSocket);  // one start is still open
  plat::CloseSocket(s);
  EXPECT_EQ(plat::StopSockets(), 0);
  EXPECT_EQ(plat::SocketsStartCount(), 0);

  // The injected code comes back as the result of StartSockets, and the failed start is not
  // counted, so it needs no stop. The fault is cleared afterwards to keep it from later tests.
  plat::SetSocketStartupFault(10091, {2, 0});
  EXPECT_EQ(plat::StartSockets({2, 0}, &info), 10091);
  EXPECT_EQ(plat::SocketsStartCount(), 0);
  plat::ClearSocketStartupFault();
}

TEST_F(SocketTest, UdpLoopbackAndDatagramLimits) {
  plat::SocketAddress a, b;
  plat::SocketHandle sa = Udp(&a), sb = Udp(&b);
  EXPECT_EQ(a.Family(), plat::AddressFamily::kIPv4);
  EXPECT_NE(a.Port(), 0);
  EXPECT_EQ(a.ToString(), "127.0.0.1:" + std::to_string(a.Port()));
  EXPECT_FALSE(a.SameEndpoint(b));

  char buf[64];
  plat::SocketAddress from;
  // Nothing has been sent yet, and a non-blocking socket reports that as 10035 instead of waiting.
  EXPECT_EQ(plat::RecvFrom(sb, buf, sizeof(buf), &from), -1);
  EXPECT_EQ(plat::LastSocketError(), 10035);

  ASSERT_EQ(plat::SendTo(sa, "hello", 5, b), 5);
  ASSERT_TRUE(WaitReady(sb, plat::kPollRead));
  EXPECT_EQ(plat::RecvFrom(sb, buf, sizeof(buf), &from), 5);
  EXPECT_EQ(std::string(buf, 5), "hello");
  EXPECT_TRUE(from.SameEndpoint(a));

  // A datagram longer than the buffer is an error, and its tail is gone.
  ASSERT_EQ(plat::SendTo(sa, "0123456789", 10, b), 10);
  ASSERT_TRUE(WaitReady(sb, plat::kPollRead));
  EXPECT_EQ(plat::RecvFrom(sb, buf, 4, &from), -1);
  EXPECT_EQ(plat::LastSocketError(), 10040);
  // The call failed, yet the four bytes that fit were written to the buffer.
  EXPECT_EQ(std::string(buf, 4), "0123");
  // The other six bytes are not kept for a second read: the socket is empty again.
  EXPECT_EQ(plat::RecvFrom(sb, buf, sizeof(buf), &from), -1);
  EXPECT_EQ(plat::LastSocketError(), 10035);

  // More than the 65507 bytes that one UDP datagram can carry over IPv4.
  std::vector<char> huge(70000, 'x');
  EXPECT_EQ(plat::SendTo(sa, huge.data(), huge.size(), b), -1);
  EXPECT_EQ(plat::LastSocketError(), 10040);
}

TEST_F(SocketTest, TcpConnectAcceptTransferAndClose) {
  plat::SocketAddress at;
  plat::SocketHandle listener = Listener(&at);
  plat::SocketHandle client = Keep(plat::OpenSocket(plat::AddressFamily::kIPv4, plat::SocketType::kStream));
  ASSERT_EQ(plat::SetNonBlocking(client, true), 0);
  EXPECT_EQ(plat::SetKeepAlive(client, true), 0);
  EXPECT_EQ(plat::SetKeepAliveTiming(client, 10000, 2000), 0);
  // A non-blocking connect on loopback may finish at once or still be under way; both are
  // accepted.
  if (plat::Connect(client, at) != 0) {
    EXPECT_EQ(plat::LastSocketError(), 10035);
  }
  ASSERT_TRUE(WaitReady(client, plat::kPollWrite));
  // A socket becomes writable when its connect ends, well or badly, so only a pending error of 0
  // proves that it is connected.
  EXPECT_EQ(plat::TakePendingError(client), 0);

  ASSERT_TRUE(WaitReady(listener, plat::kPollRead));
  plat::SocketAddress peer;
  plat::SocketHandle server = Keep(plat::Accept(listener, &peer));
  plat::SocketAddress clientLocal;
  plat::LocalAddress(client, &clientLocal);
  EXPECT_TRUE(peer.SameEndpoint(clientLocal));
  plat::SocketAddress asked;
  ASSERT_EQ(plat::PeerAddress(server, &asked), 0);
  EXPECT_TRUE(asked.SameEndpoint(clientLocal));
  ASSERT_EQ(plat::PeerAddress(client, &asked), 0);
  EXPECT_TRUE(asked.SameEndpoint(at));
  // A listening socket has no peer, which gives the code for not connected.
  EXPECT_EQ(plat::PeerAddress(listener, &asked), -1);
  EXPECT_EQ(plat::LastSocketError(), 10057);

  ASSERT_EQ(plat::Send(client, "ping", 4), 4);
  ASSERT_TRUE(WaitReady(server, plat::kPollRead));
  char buf[16];
  EXPECT_EQ(plat::Recv(server, buf, sizeof(buf)), 4);

  // The peer goes away: end of stream, then a send is refused without SIGPIPE.
  plat::CloseSocket(server);
  // Already closed above, so TearDown must not see it.
  m_open.erase(std::find(m_open.begin(), m_open.end(), server));
  ASSERT_TRUE(WaitReady(client, plat::kPollRead));
  EXPECT_EQ(plat::Recv(client, buf, sizeof(buf)), 0);
  int sent = 0;
  // The first send after the peer has closed may still succeed, because the reset comes only in
  // answer to data. Later sends fail with ECONNRESET or EPIPE, and both map to 10054.
  for (int i = 0; i < 100 && sent >= 0; ++i) sent = plat::Send(client, "x", 1);
  EXPECT_EQ(sent, -1);
  EXPECT_EQ(plat::LastSocketError(), 10054);
}

TEST_F(SocketTest, RefusedConnectShowsAsReadiness) {
  // A port nothing listens on, held for the test.
  kestest::RefusingPort refusing;
  ASSERT_NE(refusing.Port(), 0);
  const plat::SocketAddress closed = plat::SocketAddress::IPv4Loopback(refusing.Port());

  plat::SocketHandle client = Keep(plat::OpenSocket(plat::AddressFamily::kIPv4, plat::SocketType::kStream));
  plat::SetNonBlocking(client, true);
  int r = plat::Connect(client, closed);
  // A refusal may come straight from Connect; there is then no readiness left to check.
  if (r != 0 && plat::LastSocketError() == 10061) return;  // refused at once
  ASSERT_EQ(plat::LastSocketError(), 10035);
  plat::PollItem item{client, plat::kPollRead | plat::kPollWrite, 0};
  ASSERT_GT(plat::PollSockets(&item, 1, static_cast<int>(kestest::kHangBoundMs)), 0);
  EXPECT_NE(item.ready & plat::kPollRead, 0);
  // Readiness only says that the attempt is over. The reason, here a refusal, has to be fetched
  // from the socket.
  EXPECT_EQ(plat::TakePendingError(client), 10061);
}

TEST_F(SocketTest, PollFailsForAHandleThatIsNoDescriptor) {
  plat::SocketHandle pair[2];
  ASSERT_EQ(plat::OpenSocketPair(pair), 0);
  Keep(pair[0]);
  plat::CloseSocket(pair[1]);
  // The first item is good, but one closed handle makes the whole call fail. Open nothing between
  // the close and this poll, or the freed number could become a valid descriptor again.
  plat::PollItem items[2] = {{pair[0], plat::kPollRead, 0}, {pair[1], plat::kPollRead, 0}};
  EXPECT_EQ(plat::PollSockets(items, 2, 0), -1);
  EXPECT_EQ(plat::LastSocketError(), 10038);
  plat::PollItem invalid{plat::kInvalidSocket, plat::kPollRead, 0};
  EXPECT_EQ(plat::PollSockets(&invalid, 1, 0), -1);
  EXPECT_EQ(plat::LastSocketError(), 10038);
}

TEST_F(SocketTest, PollServesDescriptorsAbove1024) {
  rlimit lim{};
  getrlimit(RLIMIT_NOFILE, &lim);
  // F_DUPFD fails when its minimum is not below the descriptor limit, so a lower limit skips the
  // test.
  if (lim.rlim_cur <= 1500) GTEST_SKIP() << "descriptor limit " << lim.rlim_cur;
  plat::SocketHandle pair[2];
  ASSERT_EQ(plat::OpenSocketPair(pair), 0);
  // Gives the lowest free descriptor from 1500 up, past the 1024 that select can serve. The
  // duplicate keeps its end of the pair open when the original is closed.
  plat::SocketHandle high = Keep(fcntl(pair[0], F_DUPFD_CLOEXEC, 1500));
  plat::CloseSocket(pair[0]);
  Keep(pair[1]);
  ASSERT_GE(high, 1500);
  plat::PollItem item{high, plat::kPollRead | plat::kPollWrite, 0};
  EXPECT_EQ(plat::PollSockets(&item, 1, 0), 1);
  EXPECT_EQ(item.ready, plat::kPollWrite);
  ASSERT_EQ(plat::Send(pair[1], "z", 1), 1);
  // One item, yet the result is 2: PollSockets counts ready directions, not items.
  EXPECT_EQ(plat::PollSockets(&item, 1, static_cast<int>(kestest::kHangBoundMs)), 2);
  EXPECT_EQ(item.ready, plat::kPollRead | plat::kPollWrite);
}

}  // namespace
