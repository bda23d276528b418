// Messages larger than a data packet's free room, cut into fragment sets.
#include <cstring>

#include "tests/wgafnet/clientfixture.h"

namespace clienttest {
namespace {

class FragmentsTest : public LoggedInTest {
 protected:
  // A piece of set id: its index and bits [from, from + count) of source.
  void SendPiece(int id, int index, const EncodeBuffer& source, int32_t from, int32_t count) {
    m_peer->SendPacket([&](EncodeBuffer& p) {
      p.PutByte(10, 1), p.PutByte(id, 0), p.PutShort(index, 0);
      EventBuf piece;
      piece.PutBits(source, from, count);
      piece.FinishWrite();
      p.PutPacket(piece, 13);
    });
  }
  void SendEnd(int id, int count) {
    m_peer->SendPacket(
        [&](EncodeBuffer& p) { p.PutByte(10, 1), p.PutByte(id, 0), p.PutShort(0, 0), p.PutShort(count, 0); });
  }
  // A game-event message for the client with a payload of `bytes` bytes.
  static EventBuf EventMessage(int bytes, std::vector<uint8_t>* payload) {
    EventBuf data;
    for (int i = 0; i < bytes; ++i) data.PutByte(static_cast<uint8_t>(i * 31 + 7), 0);
    data.FinishWrite();
    payload->assign(data.m_buf, data.m_buf + data.m_len);
    EventBuf m;
    m.PutByte(0, 1), m.PutShort(66, 7), m.PutPacket(data, 13);
    m.FinishWrite();
    return m;
  }
};

TEST_F(FragmentsTest, LargeMessageTravelsInPiecesAndJoinsExactly) {
  // A path that carries small datagrams only: about 1000 free bits a packet.
  m_client.reset();
  m_transport = std::make_unique<kestest::TransportPeer>(GetGameTimeMs);
  m_transport->SetPathMtu(180);
  MakeClient(false);
  ASSERT_TRUE(LogIn());
  ASSERT_LE(m_client->GetStat(9), 256u);
  EventBuf event;
  for (int i = 0; i < 1250; ++i) event.PutByte(static_cast<uint8_t>(i * 7), 0);
  event.FinishWrite();
  EventBuf small;
  small.PutByte(1, 0);
  small.FinishWrite();
  m_client->SendGameEvent(0, &event, 5);
  m_client->SendServerRequest(48, &small);  // waits behind the set
  ASSERT_TRUE(RunUntil([&] { return m_peer->messages.size() == 2; }, 20000, 10));
  EXPECT_GT(m_peer->fragmentPieces, 5);
  EXPECT_EQ(m_peer->messages[0].type, 0);
  EXPECT_EQ(m_peer->messages[0].data, std::vector<uint8_t>(event.m_buf, event.m_buf + event.m_len));
  EXPECT_EQ(m_peer->messages[1].a, 48u);
  EXPECT_TRUE(m_peer->problems.empty());

  // The next set has the next id and is joined as well.
  m_client->SendGameEvent(0, &event, 6);
  ASSERT_TRUE(RunUntil([&] { return m_peer->messages.size() == 3; }, 20000, 10));
  EXPECT_EQ(m_peer->messages[2].a, 6u);
}

TEST_F(FragmentsTest, EndBeforeLastPieceStillJoins) {
  std::vector<uint8_t> payload;
  EventBuf m = EventMessage(300, &payload);
  int32_t bits = m.BitLength();
  int32_t third = bits / 3;
  SendPiece(4, 1, m, 0, third);
  SendPiece(4, 2, m, third, third);
  SendPiece(4, 2, m, third, third);  // a repeated index is dropped
  SendEnd(4, 3);
  Step(10);
  EXPECT_TRUE(m_sink.calls.empty());
  EXPECT_EQ(m_client->FragmentSets(), 1u);
  SendPiece(4, 3, m, 2 * third, bits - 2 * third);
  Step(10);
  ASSERT_EQ(m_sink.calls.size(), 1u);
  EXPECT_EQ(m_sink.calls[0].what, "event");
  EXPECT_EQ(m_sink.calls[0].a, 66u);
  EXPECT_EQ(m_sink.calls[0].data, payload);
  EXPECT_EQ(m_client->FragmentSets(), 0u);
}

TEST_F(FragmentsTest, CompletedSetPurgesTheStaleOne) {
  std::vector<uint8_t> payload;
  EventBuf m = EventMessage(40, &payload);
  SendPiece(72, 1, m, 0, 16);  // never finished
  Step(10);
  EXPECT_EQ(m_client->FragmentSets(), 1u);
  SendPiece(200, 1, m, 0, m.BitLength());
  SendEnd(200, 1);
  Step(10);
  EXPECT_EQ(m_sink.calls.size(), 1u);
  EXPECT_EQ(m_client->FragmentSets(), 0u);
}

// Sets inside joined sets are joined too, but only a few levels deep.
TEST_F(FragmentsTest, NestedSetsAreBounded) {
  for (int levels : {3, 6}) {
    nettest::LogCapture log;
    m_sink.calls.clear();
    std::vector<uint8_t> payload;
    EventBuf inner = EventMessage(20, &payload);
    for (int level = 0; level < levels; ++level) {
      EventBuf outer;
      outer.PutByte(10, 1), outer.PutByte(level + 10, 0), outer.PutShort(1, 0), outer.PutPacket(inner, 13);
      outer.PutByte(10, 1), outer.PutByte(level + 10, 0), outer.PutShort(0, 0), outer.PutShort(1, 0);
      outer.FinishWrite();
      inner = outer;
    }
    m_client->ParsePacket(&inner);
    EXPECT_EQ(m_sink.calls.size(), levels <= 4 ? 1u : 0u) << levels;
    EXPECT_EQ(log.Count("weird: fragments nested too deep\n"), levels <= 4 ? 0 : 1) << levels;
  }
}

TEST_F(FragmentsTest, OversizedSetIsDropped) {
  nettest::LogCapture log;
  EventBuf big;
  for (int i = 0; i < 65520; ++i) big.PutBit(i % 3 == 0);
  big.FinishWrite();
  ASSERT_GT(big.BitLength(), 65000);
  bool dropped = false;
  for (int index = 1; index <= 1100 && !dropped; ++index) {
    EventBuf m;
    m.PutByte(10, 1), m.PutByte(3, 0), m.PutShort(index, 0), m.PutPacket(big, 13);
    m.FinishWrite();
    m_client->ParsePacket(&m);
    dropped = log.Count("weird: fragment set 3 too large, dropped\n") == 1;
  }
  EXPECT_TRUE(dropped);
  EXPECT_EQ(m_client->FragmentSets(), 0u);
}

}  // namespace
}  // namespace clienttest
