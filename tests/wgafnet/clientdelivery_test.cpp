// What the server sends while a handler of the session runs frames of its
// own (a script's modal dialog runs the frame loop nested): the transport
// goes on acknowledging, and the session hears it once the handler has
// returned, after the rest of the packet it was in, in the order sent.
#include <functional>
#include <string>
#include <vector>

#include "tests/wgafnet/clientfixture.h"

namespace clienttest {
namespace {

constexpr uint16_t kServerOwner = 3;
constexpr uint16_t kAskingEvent = 77;

EventBuf Bytes(int count, uint8_t first) {
  EventBuf b;
  for (int i = 0; i < count; ++i) b.PutByte(static_cast<uint8_t>(first + i), 0);
  b.FinishWrite();
  return b;
}

void PutEvent(EncodeBuffer& p, uint16_t sender) {
  p.PutByte(MSG_GAME_EVENT, 1), p.PutShort(sender, 7), p.PutPacket(Bytes(2, 1), 13);
}
void PutAdd(EncodeBuffer& p, uint16_t serial) {
  p.PutByte(MSG_OBJECT_ADD, 1), p.PutShort(kServerOwner, 7), p.PutShort(serial, 8), p.PutShort(9, 10);
  p.PutPacket(Bytes(4, 7), 12);
}
void PutUpdate(EncodeBuffer& p, uint16_t serial) {
  p.PutByte(MSG_OBJECT_UPDATE, 1), p.PutShort(kServerOwner, 7), p.PutShort(serial, 8), p.PutPacket(Bytes(40, 3), 12);
}
void PutRemove(EncodeBuffer& p, uint16_t serial) {
  p.PutByte(MSG_OBJECT_REMOVE, 1), p.PutShort(kServerOwner, 7), p.PutShort(serial, 8);
}

class DeliveryTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    FreshLogin();
  }
  void TearDown() override {
    m_sink.onCall = nullptr;
    ClientTest::TearDown();
  }
  // A new server and a new client, logged in, nothing heard yet.
  void FreshLogin() {
    m_sink.onCall = nullptr;
    m_client.reset();
    m_peer.reset();
    m_transport = std::make_unique<kestest::TransportPeer>(GetGameTimeMs);
    MakeClient(false);
    ASSERT_TRUE(LogIn());
    m_sink.calls.clear();
  }
  // What the session heard from the index on, as "what a b" lines.
  std::vector<std::string> Heard(size_t from = 0) const {
    std::vector<std::string> lines;
    for (size_t i = from; i < m_sink.calls.size(); ++i) {
      const RecordingSink::Call& c = m_sink.calls[i];
      if (c.what == "clock") continue;
      lines.push_back(c.what + " " + std::to_string(c.a) + " " + std::to_string(c.b));
    }
    return lines;
  }
  // Runs the handler once, for the first call the test names.
  void OnFirst(const std::string& what, uint32_t a, std::function<void()> handler) {
    m_sink.onCall = [what, a, handler, ran = false](const RecordingSink::Call& c) mutable {
      if (ran || c.what != what || c.a != a) return;
      ran = true;
      handler();
    };
  }
  // Piece index of the fragment set kPieceSet: bits [from, from + count) of
  // source, in a packet of its own.
  void SendPiece(int index, const EncodeBuffer& source, int32_t from, int32_t count) {
    m_peer->SendPacket([&](EncodeBuffer& p) {
      p.PutByte(MSG_FRAGMENT, 1), p.PutByte(kPieceSet, 0), p.PutShort(index, 0);
      EventBuf piece;
      piece.PutBits(source, from, count);
      piece.FinishWrite();
      p.PutPacket(piece, 13);
    });
  }
  static constexpr int kPieceSet = 5;
  // The frames a modal dialog runs from inside a handler, the clock standing
  // still, until done.
  template <class Condition>
  bool NestedFrames(Condition done) {
    return PumpUntil(done);
  }
};

// The world's first packet asks the player something (a handler that runs
// frames) before the rest of it is heard; meanwhile the server sends more.
TEST_F(DeliveryTest, WhatArrivesWhileAHandlerRunsFramesIsHeardAfterIt) {
  struct Case {
    const char* label;
    std::function<void()> later;     // what the server sends meanwhile
    std::vector<std::string> heard;  // all of it, in order
    bool inPieces = false;           // the first packet's messages come as a fragment set
  } cases[] = {
      {"a later packet removes what the first adds",
       [this] { m_peer->SendPacket([](EncodeBuffer& p) { PutRemove(p, 1), PutAdd(p, 2); }); },
       {"event 77 0", "add 3 1", "remove 3 1", "add 3 2"}},
      {"two later packets",
       [this] {
         m_peer->SendPacket([](EncodeBuffer& p) { PutUpdate(p, 1); });
         m_peer->SendPacket([](EncodeBuffer& p) { PutRemove(p, 1), PutEvent(p, 78); });
       },
       {"event 77 0", "add 3 1", "update 3 1", "remove 3 1", "event 78 0"}},
      {"the first messages joined from pieces",
       [this] { m_peer->SendPacket([](EncodeBuffer& p) { PutRemove(p, 1), PutAdd(p, 2); }); },
       {"event 77 0", "add 3 1", "remove 3 1", "add 3 2"},
       true},
      {"the server closes",
       [this] { m_transport->SendReliable(PKT_CLOSE, {}); },
       {"event 77 0", "add 3 1", "notify 4 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FreshLogin();
    std::vector<std::string> heardInside;
    bool acknowledged = false;
    int stateInside = 0;
    OnFirst("event", kAskingEvent, [&] {
      const size_t before = m_sink.calls.size();
      c.later();
      acknowledged = NestedFrames([&] { return m_transport->Outstanding() == 0; });
      heardInside = Heard(before);
      stateInside = m_client->State();
    });
    if (c.inPieces) {
      EventBuf joined;
      PutEvent(joined, kAskingEvent), PutAdd(joined, 1);
      joined.FinishWrite();
      const int32_t half = joined.BitLength() / 2;
      SendPiece(1, joined, 0, half);
      SendPiece(2, joined, half, joined.BitLength() - half);
      m_peer->SendPacket([](EncodeBuffer& p) {
        p.PutByte(MSG_FRAGMENT, 1), p.PutByte(kPieceSet, 0), p.PutShort(0, 0), p.PutShort(2, 0);
      });
    } else {
      m_peer->SendPacket([](EncodeBuffer& p) { PutEvent(p, kAskingEvent), PutAdd(p, 1); });
    }
    Step(10);
    EXPECT_TRUE(acknowledged) << "the transport stopped while the handler ran";
    EXPECT_EQ(heardInside, std::vector<std::string>{});
    EXPECT_EQ(stateInside, LOGIN_DONE);
    EXPECT_EQ(Heard(), c.heard);
    EXPECT_EQ(m_client->HeldDeliveries(), 0u);
  }
  // The last case's close was heard.
  EXPECT_EQ(m_client->State(), LOGIN_IDLE);
}

// The login's limit passes while a handler of a message of the login runs
// frames: the time-out is heard after the handler, not in its middle.
TEST_F(DeliveryTest, TheLoginsLimitIsHeardAfterTheHandlerItPassedIn) {
  m_client.reset();
  m_peer.reset();
  m_transport = std::make_unique<kestest::TransportPeer>(GetGameTimeMs);
  MakeClient(false);
  m_peer->holdChallenge = true;
  m_client->Connect("127.0.0.1", "pilot", "correct horse", 7);
  ASSERT_TRUE(RunUntil([&] { return !m_peer->versions.empty(); }, 10000, 10));
  m_sink.calls.clear();
  std::vector<std::string> heardInside;
  OnFirst("notify", 51, [&] {
    const size_t before = m_sink.calls.size();
    for (int second = 0; second < kLoginStepLimitMs / 1000 + 5; ++second) Step(1000);
    heardInside = Heard(before);
  });
  m_peer->SendPacket([](EncodeBuffer& p) { p.PutByte(MSG_SERVER, 1), p.PutByte(51, 3), p.PutPacket(EventBuf(), 15); });
  ASSERT_TRUE(RunUntil([&] { return m_client->State() == LOGIN_IDLE; }, 1000));
  EXPECT_EQ(heardInside, std::vector<std::string>{});
  EXPECT_EQ(Heard(), (std::vector<std::string>{"notify 51 0", "notify 4 0"}));
  EXPECT_EQ(RecordingSink::Text(m_sink.calls.back(), true), "Connection to server timed out\n");
}

// What waits behind a handler is bounded: past its budget the connection is
// closed (the server is told), what waited is dropped, and the session hears
// of the close once the handler has returned.
TEST_F(DeliveryTest, TooMuchWaitingBehindAHandlerClosesTheConnection) {
  nettest::LogCapture log;
  m_client->SetHeldBudgetForTests(300);
  bool closedInside = false;
  OnFirst("event", kAskingEvent, [&] {
    for (int i = 0; i < 6; ++i) m_peer->SendPacket([](EncodeBuffer& p) { PutUpdate(p, 1); });
    closedInside = NestedFrames([&] { return !m_peer->closes.empty(); });
  });
  m_peer->SendPacket([](EncodeBuffer& p) { PutEvent(p, kAskingEvent), PutAdd(p, 1); });
  Step(10);
  EXPECT_TRUE(closedInside);
  // The rest of the packet went with the connection.
  EXPECT_EQ(Heard(), (std::vector<std::string>{"event 77 0", "notify 4 0"}));
  EXPECT_EQ(RecordingSink::Text(m_sink.calls.back(), true),
            "Too much from the server waited while the game was held up; connection closed\n");
  EXPECT_EQ(log.Count("Too much from the server waited while the game was held up; connection closed\n"), 1);
  EXPECT_EQ(m_client->State(), LOGIN_IDLE);
  EXPECT_EQ(m_client->HeldDeliveries(), 0u);
  EXPECT_FALSE(m_client->Xcvr()->IsOpen());
}

// A handler that ends the connection ends its messages: the rest of the
// packet is not heard.
TEST_F(DeliveryTest, ADisconnectInAHandlerDropsTheRestOfThePacket) {
  OnFirst("event", kAskingEvent, [&] { m_client->Disconnect(0); });
  m_peer->SendPacket([](EncodeBuffer& p) { PutEvent(p, kAskingEvent), PutAdd(p, 1), PutEvent(p, 78); });
  Step(10);
  EXPECT_EQ(Heard(), std::vector<std::string>{"event 77 0"});
  EXPECT_EQ(m_peer->closes.size(), 1u);
}

}  // namespace
}  // namespace clienttest
