/*
 * Drives Lua socket objects over real loopback connections, with the test itself turning the event
 * reactor. A script sets up sockets and handlers and records what happens in Lua globals; the test
 * then calls ProcessEvents, directly or through Pump and PumpUntil, and reads those globals back
 * with Eval. Handlers run inside these passes, so a check made without pumping sees only what the
 * script did directly. SetUp reserves a port and hands it to the scripts as the global PORT before
 * each test body runs.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "gk/event.h"
#include "gk/net/gknet.h"
#include "platform/sockets.h"
#include "tests/lua/luatest.h"
#include "tests/lua/scriptreactor.h"
#include "tests/support/tempdir.h"

namespace {

using luatest::Eval;
using luatest::RunChunk;
using luatest::ScriptState;

// Bounds PumpUntil, so a condition that never comes true fails the test instead of hanging it.
constexpr int kMaxPasses = 5000;

// Inherits the reactor, the hand-stepped clock and the script state, and adds the reserved port
// and the ways to turn the reactor.
class TCPSocketTest : public luatest::ReactorScriptTest {
 protected:
  // The port the scripts listen on, held for the test by a socket bound to
  // every address that never listens: the scripts' listeners, which reuse
  // addresses, can bind and listen there, and no other program can take the
  // port meanwhile (a port merely free a moment ago can be gone by the time
  // the script listens, or be the port a script's own connection goes out
  // from). Nothing answers there while no script listens.
  void SetUp() override {
    m_placeholder = plat::OpenSocket(plat::AddressFamily::kIPv4, plat::SocketType::kStream);
    // Has to come before Bind, since address reuse is considered when the address is bound.
    ASSERT_EQ(plat::SetReuseAddress(m_placeholder, true), 0);
    // Port 0 lets the system choose a free port, which LocalAddress then reads back.
    ASSERT_EQ(plat::Bind(m_placeholder, plat::SocketAddress::IPv4Any(0)), 0);
    plat::SocketAddress bound;
    ASSERT_EQ(plat::LocalAddress(m_placeholder, &bound), 0);
    lua_pushnumber(L, bound.Port());
    lua_setglobal(L, "PORT");
  }
  // Runs before the fixture's members are destroyed, so script sockets may still be open on the
  // port when the placeholder closes.
  void TearDown() override { plat::CloseSocket(m_placeholder); }

  // Starts invalid because TearDown also runs after a failed SetUp, and would otherwise read an
  // uninitialised handle.
  plat::SocketHandle m_placeholder = plat::kInvalidSocket;

  // Runs reactor passes until the expression is true (bounded).
  bool PumpUntil(const char* expression) {
    for (int pass = 0; pass < kMaxPasses; ++pass) {
      // Eval gives text, so the expression must yield a boolean and not just a truthy value. It is
      // tested before pumping, so a condition that already holds costs no pass.
      if (Eval(L, expression) == "true") return true;
      m_reactor.ProcessEvents();
    }
    // Looks once more, because the last pass of the loop may have made the condition true.
    return Eval(L, expression) == "true";
  }
  void Pump(int passes) {
    // A fixed number of passes, for showing that something does not happen; there is no condition
    // to wait for.
    for (int pass = 0; pass < passes; ++pass) m_reactor.ProcessEvents();
  }
};

TEST_F(TCPSocketTest, ListenAcceptSendAndReceiveOverLoopback) {
  // The accepted socket is kept in the global s so that it outlives the connect handler. The
  // client's write handler removes itself after sending, as a connected socket is writable nearly
  // all the time and 'hello' would be sent again and again.
  Run(R"(
    server = TCPSocket()
    listening = server:Listen(PORT)
    conns, reads, got = 0, 0, ''
    server:SetConnectHandler(function()
      conns = conns + 1
      s = server:Accept()
      peer = s:GetPeerName()
      s:SetReadHandler(function()
        reads = reads + 1
        local data, err = s:Recv()
        if data then got = got .. data else closed = err end
      end)
    end)
    client = TCPSocket()
    connected = client:Connect('127.0.0.1', PORT)
    client:SetWriteHandler(function()
      writable = true
      idle = client:Recv()
      client:Send('hello')
      client:SetWriteHandler(nil)
    end)
  )");
  EXPECT_EQ(Eval(L, "listening"), "1");
  EXPECT_EQ(Eval(L, "connected"), "1");
  ASSERT_TRUE(PumpUntil("got == 'hello'"));
  EXPECT_EQ(Eval(L, "conns"), "1");
  EXPECT_EQ(Eval(L, "idle"), "");  // nothing waiting: the empty string
  EXPECT_EQ(Eval(L, "client:GetPeerName() == '127.0.0.1:' .. PORT"), "true");
  // The server sees the client's own outgoing port, which differs from PORT, so only its form can
  // be checked.
  EXPECT_EQ(Eval(L, "peer:match('^127%.0%.0%.1:%d+$') ~= nil and peer ~= client:GetPeerName()"), "true");

  // Without a read handler no read callback runs; setting one again resumes them.
  Run("s:SetReadHandler(nil) before = reads client:Send('x')");
  Pump(20);
  EXPECT_EQ(Eval(L, "reads == before"), "true");
  // The 'x' sent while no handler was set is still waiting in the socket, so the new handler is
  // called for it without another send.
  Run(R"(s:SetReadHandler(function() reads = reads + 1 got = got .. (s:Recv() or '') end))");
  ASSERT_TRUE(PumpUntil("got == 'hellox'"));

  // A second connection calls the connect handler once more.
  Run("second = TCPSocket() second:Connect('127.0.0.1', PORT)");
  ASSERT_TRUE(PumpUntil("conns == 2"));
  // Gives a repeated call for the same connection time to show before conns is read again.
  Pump(20);
  EXPECT_EQ(Eval(L, "conns"), "2");

  // The peer closing shows as nil and 0 from Recv.
  Run("second = nil collectgarbage() s2 = s closed = nil s2:SetReadHandler(function() local d, e = s2:Recv() closed = "
      "e s2:SetReadHandler(nil) end)");
  // The connect handler has put the second connection's far end into s, and s2 keeps it. Dropping
  // second and collecting garbage closes the near end, which wakes the read handler; the handler
  // then removes itself, so closed is set once.
  ASSERT_TRUE(PumpUntil("closed ~= nil"));
  EXPECT_EQ(Eval(L, "closed"), "0");
}

TEST_F(TCPSocketTest, DisconnectStopsEveryHandler) {
  Run(R"(
    server = TCPSocket()
    server:Listen(PORT)
    calls = 0
    server:SetConnectHandler(function() calls = calls + 1 s = server:Accept() s:SetReadHandler(function() calls = calls + 1 end) end)
    client = TCPSocket()
    client:Connect('127.0.0.1', PORT)
    client:SetWriteHandler(function() calls = calls + 1 client:SetWriteHandler(nil) end)
  )");
  // One call comes from the connect handler and one from the client's write handler. The read
  // handler adds none, as nothing is sent to s.
  ASSERT_TRUE(PumpUntil("calls == 2"));
  // The new write handler would add 100, so a single stray call after Disconnect could not be
  // mistaken for one of the earlier two.
  Run("s:Disconnect() server:Disconnect() client:SetWriteHandler(function() calls = calls + 100 end) "
      "client:Disconnect()");
  Run("late = TCPSocket() late:Connect('127.0.0.1', PORT)");
  Pump(50);
  EXPECT_EQ(Eval(L, "calls"), "2");
  // Counting with select('#') tells a call that returns nothing, such as Accept here, from one
  // that returns nil.
  luatest::ExpectEvals(L, {
                              {"select('#', s:Recv())", "2"},
                              {"select(2, s:Recv())", "10038"},
                              {"s:Send('x')", "-1"},
                              {"s:GetPeerName()", "nil"},
                              {"select('#', server:Accept())", "0"},
                          });
}

TEST_F(TCPSocketTest, FailuresAndSocketsThatAreMissing) {
  // Replaces name resolution with a function that fails, so the result does not depend on a
  // network. The previous one is put back even if Run fails, because its ASSERT returns from Run
  // alone.
  ResolverFunction previous =
      SetResolverFunction([](const ResolveQuery&, std::vector<plat::SocketAddress>*) { return 11001; });
  Run("r1, m1 = TCPSocket():Connect('no.such.host', 80)");
  SetResolverFunction(std::move(previous));
  // The placeholder lets the first listener have the port, but a second listener on it is refused.
  // The socket e is left without a connection for the checks below.
  Run(R"(
    a = TCPSocket() ra = a:Listen(PORT)
    b = TCPSocket() rb, mb = b:Listen(PORT)
    e = TCPSocket()
  )");
  luatest::ExpectEvals(L, {
                              {"r1", "nil"},
                              {"m1", "Unable to resolve hostname 'no.such.host'"},
                              {"ra", "1"},
                              {"rb", "nil"},
                              {"e:Send('x')", "-1"},
                              {"select(2, e:Recv())", "10038"},
                              {"select('#', e:Accept())", "0"},
                              {"e:GetPeerName()", "nil"},
                              {"select('#', e:GetSocketError())", "0"},
                              {"select('#', e:Disconnect())", "0"},
                          });
  // Wrong arguments raise Lua errors, unlike the failed connection and listen above, which return
  // nil with a message.
  luatest::ExpectErrors(L, {
                               {"TCPSocket():Connect()", "string expected, got no value"},
                               {"TCPSocket():Connect('h')", "number expected, got no value"},
                               {"TCPSocket():Listen('x')", "number expected, got string"},
                               {"TCPSocket.Send(1, 'x')", "TCPSocket expected, got number"},
                           });
}

TEST_F(TCPSocketTest, MisbehavingHandlersCostBoundedRoundsPerFrame) {
  Run(R"(
    server = TCPSocket() server:Listen(PORT)
    accepted, clients = {}, {}
    server:SetConnectHandler(function() accepted[#accepted + 1] = server:Accept() end)
  )");
  // One connection at a time, so accepted[i] is the far end of clients[i].
  for (int i = 1; i <= 3; ++i) {
    Run("clients[#clients + 1] = TCPSocket() clients[#clients]:Connect('127.0.0.1', PORT)");
    // Waiting here keeps the pairs in step; three connections started together could be accepted
    // in another order.
    ASSERT_TRUE(PumpUntil(("#accepted == " + std::to_string(i)).c_str()));
  }
  // Three handlers that would each be called without end: one ignores the close, one fails before
  // reading, one stays on a writable socket. The timer is rearmed without a function and keeps the
  // one it had.
  Run(R"(
    calls = {0, 0, 0}
    -- Reads on after the peer has closed and never disconnects.
    accepted[1]:SetReadHandler(function() calls[1] = calls[1] + 1 accepted[1]:Recv() end)
    clients[1]:Send('x') clients[1]:Disconnect()
    -- Fails before reading what waits.
    accepted[2]:SetReadHandler(function() calls[2] = calls[2] + 1 error('handler fails') end)
    clients[2]:Send('y')
    -- Keeps a write handler on a socket that is always writable.
    clients[3]:SetWriteHandler(function() calls[3] = calls[3] + 1 end)
    -- The frame goes on: a timer fires once per stepped frame.
    ticks = 0
    ticker = Timer()
    ticker:SetTimeout(16, function() ticks = ticks + 1 ticker:SetTimeout(16) end)
  )");
  // A handler that is not a function is refused, and the one in place stays.
  luatest::ExpectErrors(L, {
                               {"accepted[1]:SetReadHandler(5)", "function expected, got number"},
                               {"clients[3]:SetWriteHandler({})", "function expected, got table"},
                               {"server:SetConnectHandler('f')", "function expected, got string"},
                           });
  testing::internal::CaptureStdout();  // the failing handler's reports
  // The clock moves 16 ms before each pass, so the 16 ms timer is due exactly once per frame. Each
  // socket gets kMaxRoundsPerPass calls in a pass, which makes twice that number after frame 2:
  // the bound holds per socket, and one busy handler takes nothing from the others.
  for (int frame = 1; frame <= 3; ++frame) {
    m_clock.Advance(16);
    m_reactor.ProcessEvents();
    const std::string served = std::to_string(frame * kMaxRoundsPerPass);
    EXPECT_EQ(Eval(L, "table.concat(calls, ' ')"), served + " " + served + " " + served) << frame;
    EXPECT_EQ(Eval(L, "ticks"), std::to_string(frame));
  }
  // Ends the capture and drops the text; gtest allows one capture of stdout at a time.
  testing::internal::GetCapturedStdout();
  Run("for _, s in ipairs(accepted) do s:Disconnect() end for _, c in ipairs(clients) do c:Disconnect() end");
  m_reactor.ProcessEvents();
  // The same totals as after the third frame: the extra pass following the disconnects must not
  // call any handler.
  const std::string total = std::to_string(3 * kMaxRoundsPerPass);
  EXPECT_EQ(Eval(L, "table.concat(calls, ' ')"), total + " " + total + " " + total);
}

TEST_F(TCPSocketTest, SocketsCollectedInTheirOwnHandlersOrReplaced) {
  // Taken before the script makes a socket, so the comparison at the end covers every socket of
  // this test.
  const size_t before = m_reactor.SocketCount();
  // The handler of gone drops the last reference and collects at once, so the socket object goes
  // away while its own callback is running. The socket again is connected twice and then made to
  // listen twice, each step replacing the socket before it.
  Run(R"(
    server = TCPSocket() server:Listen(PORT)
    server:SetConnectHandler(function() server:Accept() end)  -- dropped at once
    gone = TCPSocket()
    gone:Connect('127.0.0.1', PORT)
    gone:SetWriteHandler(function() gone = nil collectgarbage() done = true end)
    again = TCPSocket()
    again:Connect('127.0.0.1', PORT)
    again:Connect('127.0.0.1', PORT)   -- the first connection is closed and removed
    again:Listen(0) again:Listen(0)
  )");
  ASSERT_TRUE(PumpUntil("done == true"));
  Pump(20);
  Run("again = nil server = nil collectgarbage()");
  // Lets the reactor run after the last sockets are collected, before the count must be back where
  // it began.
  Pump(5);
  EXPECT_EQ(m_reactor.SocketCount(), before);
}

}  // namespace
