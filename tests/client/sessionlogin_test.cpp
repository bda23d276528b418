// The session against the test game server on loopback: the scripts log in
// through the session's network client (its worker computes the proof), the
// server's add, update and game event reach the scripts in order, and a game
// event the scripts send reaches the server. The game clock is stepped by
// hand; the worker is waited for by its count of processed requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "client/base/networkclient.h"
#include "gk/net/udpx.h"
#include "platform/clock.h"
#include "platform/sockets.h"
#include "tests/client/sessionfixture.h"
#include "tests/support/hangbound.h"
#include "tests/support/loginpeer/loginpeer.h"
#include "tests/support/udppeer/transportpeer.h"

namespace {

using sessiontest::kPlainClass;
using sessiontest::SessionTest;
using sessiontest::StateAt;

constexpr const char* kPassword = "correct horse";
constexpr uint16_t kLocalOwner = 7;
constexpr uint16_t kServerOwner = 3;

class SessionLoginThreads : public SessionTest {
 protected:
  SessionLoginThreads() {
    plat::FreezeClock(0x10000000u);
    transport = std::make_unique<kestest::TransportPeer>(GetGameTimeMs);
    peer = std::make_unique<kestest::LoginPeer>(*transport, kPassword, "$2y$04$abcdefghijklmnopqrstuu");
    g_game_server_port = transport->Port();
    EXPECT_EQ(engine->Init(), 1);
  }
  ~SessionLoginThreads() override {
    engine.reset();
    peer.reset();
    transport.reset();
    g_game_server_port = kGameServerPort;
    plat::ThawClock();
  }

  WGAFClientInst* Client() const { return static_cast<WGAFClientInst*>(engine->m_network.get()); }

  // Frames of the session's reactor and passes of the server, 10 ms of game
  // time apart, until done() or the rounds run out. Between rounds it waits
  // for the worker's results and for a datagram to either side.
  template <class Condition>
  bool RunUntil(Condition done, int rounds = 600) {
    for (int round = 0; round < rounds; ++round) {
      if (!Client()->Worker().WaitProcessed(Client()->RequestsHandedOver(), kestest::kHangBoundMs)) {
        ADD_FAILURE() << "the worker did not answer";
        return false;
      }
      peer->Pump();
      engine->m_events.ProcessEvents();
      if (done()) return true;
      plat::StepClock(10);
      engine->m_clock.Tick();
      UDPXcvr* x = Client()->Xcvr();
      plat::PollItem items[2] = {{transport->Socket(), plat::kPollRead, 0}, {x->socket, plat::kPollRead, 0}};
      plat::PollSockets(items, x->IsOpen() ? 2 : 1, 20);
    }
    return done();
  }

  // The recorded calls so far, without the log lines.
  std::vector<std::string> ScriptCalls() {
    for (std::string& line : Calls())
      if (line.rfind("GameLog ", 0) != 0 && line.rfind("ProcessEvent CHAT_MSG_PRINT", 0) != 0)
        seen.push_back(std::move(line));
    return seen;
  }
  bool Saw(const std::string& prefix) {
    const auto calls = ScriptCalls();
    return std::any_of(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
  }

  std::unique_ptr<kestest::TransportPeer> transport;
  std::unique_ptr<kestest::LoginPeer> peer;
  std::vector<std::string> seen;
};

TEST_F(SessionLoginThreads, TheScriptsLogInHearTheServersWorldAndSendAGameEvent) {
  ASSERT_EQ(sessiontest::RunChunk(L(), "gknet.Connect('127.0.0.1', 'pilot', 'correct horse', 7)"), "");
  ASSERT_TRUE(RunUntil([&] { return Client()->IsLoggedIn(); }));
  ASSERT_EQ(peer->proofValid, std::vector<bool>{true});
  // The scripts' object library gives the session its owner id.
  engine->m_objects.m_LocalOwner = kLocalOwner;

  EventBuf state = StateAt(100, 0, 0);
  EventBuf moved = StateAt(150, 0, 0);
  EventBuf event = sessiontest::EventOfKind(30, 4);
  peer->SendPacket([&](EncodeBuffer& p) {
    p.PutByte(MSG_OBJECT_ADD, 1), p.PutShort(kServerOwner, 7), p.PutShort(1, 8), p.PutShort(kPlainClass, 10);
    p.PutPacket(state, 12);
    p.PutByte(MSG_OBJECT_UPDATE, 1), p.PutShort(kServerOwner, 7), p.PutShort(1, 8), p.PutPacket(moved, 12);
    p.PutByte(MSG_GAME_EVENT, 1), p.PutShort(kServerOwner, 7), p.PutPacket(event, 13);
  });
  ASSERT_TRUE(RunUntil([&] { return Saw("GameEvent "); }));
  ASSERT_TRUE(InWorld(kServerOwner, 1));

  ASSERT_EQ(sessiontest::RunChunk(L(), R"(
    local e = EventBuffer()
    e:BeginWrite()
    e:PutUInt8(21, 2)
    e:PutUInt32(123456, 0)
    e:EndWrite()
    gknet.SendGameEvent(e, 0x80000000)
  )"),
            "");
  const auto sentEvent = [&] {
    return std::any_of(peer->messages.begin(), peer->messages.end(),
                       [](const kestest::LoginPeer::Message& m) { return m.type == MSG_GAME_EVENT; });
  };
  ASSERT_TRUE(RunUntil(sentEvent));

  const std::string eventBuffer = "buf:" + std::to_string(event.BitLength()) + "@0";
  const auto calls = ScriptCalls();
  std::vector<std::string> world;
  for (const std::string& c : calls)
    if (c.rfind("ServerNotify 0", 0) == 0 || c.rfind("Object", 0) == 0 || c.rfind("GameEvent", 0) == 0 ||
        c.rfind("Unknown", 0) == 0 || c.rfind("onSendGameEvent", 0) == 0)
      world.push_back(c);
  EXPECT_EQ(world, (std::vector<std::string>{"ServerNotify 0 nil", "ObjectAdd 3 1 5", "ObjectUpdate 3 1",
                                             "GameEvent " + eventBuffer + " 3 0"}))
      << testing::PrintToString(calls);

  const auto& sent = *std::find_if(peer->messages.begin(), peer->messages.end(),
                                   [](const kestest::LoginPeer::Message& m) { return m.type == MSG_GAME_EVENT; });
  EXPECT_EQ(sent.a, 0x80000000u);
  EventBuf expected;
  expected.PutByte(21, 2);
  expected.PutInt(123456, 0);
  expected.FinishWrite();
  EXPECT_EQ(sent.dataBits, expected.BitLength());
  EXPECT_EQ(sent.data, std::vector<uint8_t>(expected.m_buf, expected.m_buf + expected.m_len));
}

}  // namespace
