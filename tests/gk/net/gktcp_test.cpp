/*
 * Runs the TCP client and listener classes over real loopback sockets. An EventManager polls the
 * listed objects and calls OnWritable, OnReadable or OnAccept, and ServeUntil repeats that until a
 * test's condition holds. Connect only starts a connection: it returns 1 once under way, -1 when
 * the name does not resolve and 0 when there is no socket, and the outcome arrives later through
 * OnWritable. The last test leaves the fixture aside and checks what is logged when the socket
 * layer was not started.
 */
#include "gk/net/gktcp.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <memory>
#include <string>
#include <vector>

#include "gk/event.h"
#include "gk/net/gknet.h"
#include "gk/wsastartup.h"
#include "platform/files.h"
#include "platform/resolver.h"
#include "tests/gk/net/nettest.h"
#include "tests/support/hangbound.h"
#include "tests/support/refusingport.h"
#include "tests/support/tempdir.h"

namespace {

using plat::SocketAddress;

// A client as the scripting layer makes one: listed with the reactor, and
// dropping each interest once it has been served.
class Client : public GKTCP {
 public:
  explicit Client(EventManager& reactor) { reactor.AddIOEvent(this); }
  void OnWritable() override {
    ++writable;
    // The result of a connect that finished in the background is the socket's pending error: 0 for
    // success, otherwise the reason it failed.
    error = plat::TakePendingError(socket);
    // A connected socket stays writable, so keeping this interest would bring a call on every
    // pass. Read interest is left as it is.
    SetFlags(wantFlags & ~kWantWrite);
  }
  void OnReadable() override {
    ++readable;
    SetFlags(wantFlags & ~kWantRead);
  }
  int writable = 0;
  int readable = 0;
  // Starts at -1, so a client that was never served cannot be taken for one that connected with
  // error 0.
  int error = -1;
};

class Listener : public GKTCPListen {
 public:
  Listener(EventManager& reactor, int port) : GKTCPListen(port) { reactor.AddIOEvent(this); }
  ~Listener() override {
    // Handles passed to OnAccept belong to this listener, which closes them when it goes.
    for (plat::SocketHandle s : accepted) plat::CloseSocket(s);
  }
  void OnAccept(plat::SocketHandle s, const SocketAddress& from) override {
    accepted.push_back(s);
    peers.push_back(from);
  }
  // Tests listen on port 0, which lets the system pick a free port; this asks the socket which one
  // it got. A listener without a socket yields 0.
  uint16_t Port() const {
    SocketAddress local;
    return plat::LocalAddress(socket, &local) == 0 ? local.Port() : 0;
  }
  std::vector<plat::SocketHandle> accepted;
  std::vector<SocketAddress> peers;
};

int IntOption(plat::SocketHandle s, int level, int name) {
  // A failed query gives -1, which differs from every value the tests expect.
  int value = -1;
  socklen_t len = sizeof value;
  return getsockopt(s, level, name, &value, &len) == 0 ? value : -1;
}

class TcpTest : public testing::Test {
 protected:
  // m_chdir is built from m_dir's path, so m_dir must stay declared before it. Destruction runs
  // the other way, and the reactor goes first of all; clients and listeners are locals of the test
  // body and are gone by then.
  TcpTest() : m_chdir(m_dir.path()) {}
  void TearDown() override {
    // Joined first, so that no resolver thread is still inside a test's function when it is
    // replaced.
    JoinResolverThreads();
    SetResolverFunction(nullptr);
  }

  // Serves the reactor until done() holds; waits for readiness in between
  // (a socket that stays writable makes that a turn of passes), with a
  // bound of real time that only tells a hang.
  template <class Done>
  bool ServeUntil(Done done, std::vector<plat::SocketHandle> sockets) {
    const kestest::HangDeadline deadline;
    while (!deadline.Passed()) {
      m_reactor.ProcessEvents();
      if (done()) return true;
      std::vector<plat::PollItem> items;
      for (plat::SocketHandle s : sockets) items.push_back({s, plat::kPollRead | plat::kPollWrite, 0});
      plat::PollSockets(items.data(), items.size(), deadline.SliceMs(100));
    }
    // The condition gets one last look after the deadline, so work finished in the final pass
    // still counts.
    return done();
  }

  // A loopback port that nothing listens on, held for the test.
  uint16_t ClosedPort() const { return m_refusing.Port(); }

  kestest::RefusingPort m_refusing;
  kestest::TempDir m_dir;
  kestest::ScopedChdir m_chdir;
  EventManager m_reactor;
};

TEST_F(TcpTest, ConnectsToAListenerWithKeepAlive) {
  Listener listener(m_reactor, 0);
  ASSERT_NE(listener.socket, plat::kInvalidSocket);
  EXPECT_EQ(listener.wantFlags, kWantRead);
  Client client(m_reactor);
  ASSERT_EQ(client.Connect("127.0.0.1", listener.Port()), 1);
  EXPECT_EQ(client.wantFlags, kWantRead | kWantWrite);
  EXPECT_EQ(plat::LastSocketError(), 0);
  EXPECT_EQ(IntOption(client.socket, SOL_SOCKET, SO_KEEPALIVE), 1);
  EXPECT_EQ(IntOption(client.socket, IPPROTO_TCP, TCP_KEEPIDLE), 10);
  // Both values are in seconds: probing starts after 10 idle seconds and repeats every 2.
  EXPECT_EQ(IntOption(client.socket, IPPROTO_TCP, TCP_KEEPINTVL), 2);

  // Waits for both ends, because the client may turn writable before the listener has been served
  // its accept.
  ASSERT_TRUE(
      ServeUntil([&] { return client.writable > 0 && !listener.accepted.empty(); }, {client.socket, listener.socket}));
  EXPECT_EQ(client.error, 0);
  SocketAddress local;
  ASSERT_EQ(plat::LocalAddress(client.socket, &local), 0);
  ASSERT_EQ(listener.peers.size(), 1u);
  // The address handed to OnAccept must be the client's own end of the connection.
  EXPECT_TRUE(listener.peers[0].SameEndpoint(local));
  EXPECT_EQ(plat::Send(listener.accepted[0], "hi", 2), 2);
  char buf[4];
  ASSERT_TRUE(ServeUntil([&] { return client.readable > 0; }, {client.socket}));
  EXPECT_EQ(plat::Recv(client.socket, buf, sizeof buf), 2);
}

TEST_F(TcpTest, AClosedPortConnectsThenReportsTheRefusal) {
  Client client(m_reactor);
  // Even a refused connection starts with 1; the refusal is seen only when the reactor serves the
  // socket.
  ASSERT_EQ(client.Connect("127.0.0.1", ClosedPort()), 1);
  ASSERT_TRUE(ServeUntil([&] { return client.writable > 0; }, {client.socket}));
  EXPECT_EQ(client.error, plat::kSockErrConnRefused);
}

TEST_F(TcpTest, AnUnresolvableNameLeavesNoSocket) {
  SetResolverFunction([](const ResolveQuery&, std::vector<SocketAddress>*) { return plat::kResolveHostNotFound; });
  nettest::LogCapture log;
  Client client(m_reactor);
  EXPECT_EQ(client.Connect("nowhere.invalid", 80), -1);
  EXPECT_EQ(client.socket, plat::kInvalidSocket);
  EXPECT_EQ(client.wantFlags, 0u);
  EXPECT_TRUE(client.Peer().IsEmpty());
  EXPECT_FALSE(client.Close());
}

TEST_F(TcpTest, ASecondConnectClosesTheFirstSocketBeforeResolving) {
  Listener listener(m_reactor, 0);
  Client client(m_reactor);
  ASSERT_EQ(client.Connect("127.0.0.1", listener.Port()), 1);
  // The far end must be accepted first, as its handle is what later shows the first connection
  // closing.
  ASSERT_TRUE(ServeUntil([&] { return !listener.accepted.empty(); }, {listener.socket}));

  SetResolverFunction([](const ResolveQuery&, std::vector<SocketAddress>*) { return plat::kResolveHostNotFound; });
  nettest::LogCapture log;
  EXPECT_EQ(client.Connect("nowhere.invalid", 80), -1);
  EXPECT_EQ(client.socket, plat::kInvalidSocket);
  EXPECT_EQ(client.wantFlags, 0u);
  // The far end sees the first connection end.
  char buf[4];
  // The close may not have arrived yet. A blocking Recv waits for it and returns 0, the orderly
  // end, where a non-blocking one could fail for lack of data.
  ASSERT_EQ(plat::SetNonBlocking(listener.accepted[0], false), 0);
  EXPECT_EQ(plat::Recv(listener.accepted[0], buf, sizeof buf), 0);
}

TEST_F(TcpTest, ABusyPortIsLoggedAndNeverListens) {
  Listener first(m_reactor, 0);
  ASSERT_NE(first.Port(), 0);
  nettest::LogCapture log;
  Listener second(m_reactor, first.Port());
  EXPECT_EQ(second.socket, plat::kInvalidSocket);
  EXPECT_EQ(second.wantFlags, 0u);
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"GKTCPListen: " + plat::ErrorText(plat::kSockErrAddrInUse) + "\n"});
  EXPECT_FALSE(second.Close());
}

TEST_F(TcpTest, CloseSaysWhetherThereWasASocket) {
  Client client(m_reactor);
  EXPECT_FALSE(client.Close());
  // The reactor never runs here, so the socket is still open whatever becomes of the connection,
  // and the first Close finds it.
  ASSERT_EQ(client.Connect("127.0.0.1", ClosedPort()), 1);
  EXPECT_TRUE(client.Close());
  EXPECT_EQ(client.wantFlags, 0u);
  EXPECT_FALSE(client.Close());
}

// Without a started socket layer every socket call fails: the failures
// reach "winsock.log" and the console, and the error stays for the caller.
TEST(TcpWithoutSockets, FailuresAreLogged) {
  kestest::TempDir dir;
  // "winsock.log" is a relative name, so the working directory decides where it is written and
  // read back.
  kestest::ScopedChdir chdir(dir.path());
  nettest::LogCapture log;
  GKTCP client;
  EXPECT_EQ(client.Connect("127.0.0.1", 80), 0);
  EXPECT_EQ(client.socket, plat::kInvalidSocket);
  EXPECT_EQ(plat::LastSocketError(), plat::kSockErrNotInitialised);
  {
    // Idle lives in a block of its own, so its destructor has also run before the captured lines
    // are compared.
    struct Idle : GKTCPListen {
      Idle() : GKTCPListen(0) {}
      void OnAccept(plat::SocketHandle, const SocketAddress&) override {}
    } listener;
    EXPECT_EQ(listener.socket, plat::kInvalidSocket);
  }
  // The listener's later calls find no socket at all.
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"GKTCPListen: " + plat::ErrorText(plat::kSockErrNotSocket) + "\n"});
  // A missing file becomes empty text, which makes both searches below fail instead of reading an
  // empty optional.
  std::string logged = plat::ReadWholeFile("winsock.log").value_or("");
  // In order: the client's socket, then the listener's address reuse.
  size_t fromClient =
      logged.find("] gktcp:(84): " + std::string(WinsockErrorText(plat::kSockErrNotInitialised)) + "\n");
  // The numbers in brackets, 84 and 264, are part of the expected text and must match what the log
  // calls write.
  size_t fromListener = logged.find("] gktcp:(264): " + std::string(WinsockErrorText(plat::kSockErrNotSocket)) + "\n");
  EXPECT_NE(fromClient, std::string::npos) << logged;
  EXPECT_NE(fromListener, std::string::npos) << logged;
  EXPECT_LT(fromClient, fromListener);
}

}  // namespace
