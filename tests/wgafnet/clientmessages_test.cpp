// Messages between the logged-in client and the test game server.
#include <cstdio>
#include <cstring>

#include "tests/wgafnet/clientfixture.h"

namespace clienttest {
namespace {

// The bytes follow from the arguments alone, so a test can rebuild the payload it expects instead
// of keeping it. Values step by 13 and wrap at 256: Buffer(3, 1) holds 1, 14, 27. FinishWrite
// comes before the buffer is handed out, as its bytes and length are read directly by the tests.
EventBuf Buffer(int bytes, uint8_t seed) {
  EventBuf b;
  for (int i = 0; i < bytes; ++i) b.PutByte(static_cast<uint8_t>(seed + i * 13), 0);
  b.FinishWrite();
  return b;
}

using MessagesTest = LoggedInTest;

// Each case queues all its steps with no clock step between them, so the messages meet in the
// client's queue, and then compares what one Step delivers to the peer.
TEST_F(MessagesTest, QueuedObjectMessagesReplaceAndCancel) {
  enum Op { kAdd, kRemove, kUpdate };
  struct OpStep {
    Op op;
    uint16_t serial;
    uint8_t seed;
  };
  // Types are those on the wire: 1 add, 2 remove, 3 update. They are not the Op values, where kAdd
  // is 0.
  struct Expect {
    int type;
    uint32_t serial;
    uint8_t seed;  // of the state sent
  };
  // The cases share one connection, so each uses serials of its own (5 to 11); a reused serial
  // could meet state left by an earlier case. A null logLine leaves the log unchecked.
  struct Case {
    const char* label;
    std::vector<OpStep> steps;
    std::vector<Expect> sent;
    const char* logLine;
  } cases[] = {
      {"newest update wins", {{kUpdate, 5, 1}, {kUpdate, 5, 2}}, {{3, 5, 2}}, nullptr},
      {"add then remove", {{kAdd, 6, 1}, {kRemove, 6, 0}}, {}, nullptr},
      {"duplicate remove",
       {{kRemove, 7, 0}, {kRemove, 7, 0}},
       {{2, 7, 0}},
       "ack!  not sending duplicate remove for obj 7\n"},
      {"update after remove",
       {{kRemove, 8, 0}, {kUpdate, 8, 3}},
       {{2, 8, 0}, {3, 8, 3}},
       "ack!  update after remove for id 8?\n"},
      {"remove drops updates", {{kUpdate, 9, 1}, {kAdd, 10, 4}, {kRemove, 9, 0}}, {{1, 10, 4}, {2, 9, 0}}, nullptr},
      {"add after update",
       {{kUpdate, 11, 1}, {kAdd, 11, 2}},
       {{3, 11, 1}, {1, 11, 2}},
       "ack!  add after update for same object id 11?\n"},
  };
  for (const Case& c : cases) {
    nettest::LogCapture log;
    // The peer's list keeps growing over the cases, so this case's messages are those from here
    // on.
    size_t before = m_peer->messages.size();
    for (const OpStep& s : c.steps) {
      // This buffer is gone at the end of the pass, before Step sends anything, so the comparison
      // below also shows that the queued message does not depend on the caller's buffer staying
      // alive.
      EventBuf state = Buffer(6, s.seed);
      if (s.op == kAdd) m_client->AddObject(1, s.serial, 42, &state);
      if (s.op == kRemove) m_client->RemoveObject(1, s.serial);
      if (s.op == kUpdate) m_client->UpdateObject(1, s.serial, &state);
    }
    Step(10);
    std::vector<kestest::LoginPeer::Message> got(m_peer->messages.begin() + before, m_peer->messages.end());
    // This has to stop the test on a mismatch, because the loop below indexes c.sent by the
    // position in got.
    ASSERT_EQ(got.size(), c.sent.size()) << c.label;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].type, c.sent[i].type) << c.label;
      EXPECT_EQ(got[i].a, c.sent[i].serial) << c.label;
      // A remove carries no state, so its seed of 0 is just a filler.
      if (c.sent[i].type != 2) {
        EventBuf state = Buffer(6, c.sent[i].seed);
        EXPECT_EQ(got[i].data, std::vector<uint8_t>(state.m_buf, state.m_buf + state.m_len)) << c.label;
      }
      if (c.sent[i].type == 1) {
        EXPECT_EQ(got[i].b, 42u);
      }
    }
    if (c.logLine) {
      EXPECT_EQ(log.Count(c.logLine), 1) << c.label;
    }
  }
  EXPECT_TRUE(m_peer->problems.empty());
}

// The first argument that tells messages apart, the event's last parameter or the request's
// number, arrives as the peer's field a. A null body is legal for a request and arrives as 0 bits.
TEST_F(MessagesTest, OtherSendersAndPacking) {
  EventBuf event = Buffer(10, 9);
  size_t packets = m_peer->dataPackets;
  m_client->SendGameEvent(0, &event, 0xA0000001u);
  m_client->SendServerRequest(48, nullptr);
  m_client->SendServerRequest(49, &event);
  Step(10);
  // Three small messages share one data packet.
  EXPECT_EQ(m_peer->dataPackets, packets + 1);
  ASSERT_EQ(m_peer->messages.size(), 3u);
  EXPECT_EQ(m_peer->messages[0].type, 0);
  EXPECT_EQ(m_peer->messages[0].a, 0xA0000001u);
  EXPECT_EQ(m_peer->messages[0].dataBits, event.BitLength());
  EXPECT_EQ(m_peer->messages[1].a, 48u);
  EXPECT_EQ(m_peer->messages[1].dataBits, 0);
  EXPECT_EQ(m_peer->messages[2].a, 49u);

  // Idle: nothing is queued.
  m_client->Disconnect(0);
  m_client->SendGameEvent(0, &event, 1);
  m_client->AddObject(1, 3, 4, &event);
  // Code 11 is the count of waiting messages; after Disconnect both calls must leave it at 0
  // rather than keep messages for a later connection.
  EXPECT_EQ(m_client->GetStat(11), 0u);
}

// 19 steps of 100 ms make 1.9 s, still short of the limit. Four more reach 2.3 s, past it once but
// well short of a second interval, so exactly one empty packet is due.
TEST_F(MessagesTest, KeepAliveAfterTwoSecondsOfSilence) {
  int empty = m_peer->emptyDataPackets;
  for (int i = 0; i < 19; ++i) Step(100);
  EXPECT_EQ(m_peer->emptyDataPackets, empty);
  for (int i = 0; i < 4; ++i) Step(100);
  EXPECT_EQ(m_peer->emptyDataPackets, empty + 1);
}

TEST_F(MessagesTest, ParserDeliversEveryKind) {
  EventBuf data = Buffer(5, 3);
  std::vector<uint8_t> bytes(data.m_buf, data.m_buf + data.m_len);
  // Nine messages go into one packet. The second argument of a Put call does not cap the value: 42
  // is written with 3 below and still arrives as 42. Type 4 is left out because it ends the
  // reading, which would hide whatever follows it.
  m_peer->SendPacket([&](EncodeBuffer& p) {
    p.PutByte(0, 1), p.PutShort(77, 7), p.PutPacket(data, 13);
    p.PutByte(1, 1), p.PutShort(3, 7), p.PutShort(10, 8), p.PutShort(5, 10), p.PutPacket(data, 12);
    p.PutByte(2, 1), p.PutShort(3, 7), p.PutShort(11, 8);
    p.PutByte(3, 1), p.PutShort(3, 7), p.PutShort(12, 8), p.PutPacket(data, 12);
    p.PutByte(5, 1), p.PutShort(9, 7), p.PutInt(0xDEADBEEF, 0), p.PutPacket(data, 12);
    p.PutByte(6, 1), p.PutShort(9, 7);
    p.PutByte(7, 1), p.PutShort(9, 7), p.PutPacket(data, 12);
    p.PutByte(11, 1);  // unknown: logged, and reading goes on
    // Placed after the unknown type on purpose: its arrival at the sink proves that parsing went
    // on.
    p.PutByte(8, 1), p.PutByte(42, 3), p.PutPacket(EventBuf(), 15);
  });
  nettest::LogCapture log;
  Step(10);
  struct Want {
    const char* what;
    uint32_t a, b, c;
    bool hasData;
  } want[] = {{"event", 77, 0, 0, true},           {"add", 3, 10, 5, true},
              {"remove", 3, 11, 0, false},         {"update", 3, 12, 0, true},
              {"useradd", 9, 0xDEADBEEF, 0, true}, {"userremove", 9, 0, 0, false},
              {"userupdate", 9, 0, 0, true},       {"notify", 42, 0, 0, false}};
  // Eight calls for nine messages, as the unknown type reaches the log and not the sink. The sizes
  // must agree before the loop indexes both lists.
  ASSERT_EQ(m_sink.calls.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    const auto& call = m_sink.calls[i];
    EXPECT_EQ(call.what, want[i].what);
    EXPECT_EQ(call.a, want[i].a) << want[i].what;
    EXPECT_EQ(call.b, want[i].b) << want[i].what;
    EXPECT_EQ(call.c, want[i].c) << want[i].what;
    if (want[i].hasData) {
      EXPECT_EQ(call.data, bytes) << want[i].what;
    }
  }
  EXPECT_EQ(m_sink.calls.back().bits, 0);  // a notification without data
  EXPECT_EQ(log.Count("weird: unknown type(11) inside packet\n"), 1);
}

// A packet full of unknown type bytes costs one log line, for its first
// unknown type; the parse still reads on to the messages after them. Later
// packets of the connection add to the count, said once a minute of the
// program's clock and when the connection ends, not a line of their own.
TEST_F(MessagesTest, OnlyTheConnectionsFirstUnknownTypeIsLoggedThenACount) {
  // One packet holds 301 unknown types: first 200, then 300 values running from 11 to 210, clear
  // of the known types 0 to 10. The remove at the end shows whether the parser got through them.
  auto flood = [](EncodeBuffer& p) {
    p.PutByte(200, 1);
    for (int i = 0; i < 300; ++i) p.PutByte(static_cast<uint8_t>(11 + i % 200), 1);
    p.PutByte(2, 1), p.PutShort(3, 7), p.PutShort(11, 8);
  };
  m_peer->SendPacket(flood);
  m_peer->SendPacket(flood);
  nettest::LogCapture log;
  Step(10);
  std::vector<std::string> unknown;
  for (const std::string& line : log.Lines())
    if (line.rfind("weird: unknown type(", 0) == 0) unknown.push_back(line);
  EXPECT_EQ(unknown, (std::vector<std::string>{"weird: unknown type(200) inside packet\n"}));
  EXPECT_EQ(log.Lines().size(), 1u);
  ASSERT_EQ(m_sink.calls.size(), 2u);  // each packet's remove after its unknown bytes
  EXPECT_EQ(m_sink.calls[1].what, "remove");

  // A minute on, the count of the others, once; then at the connection's
  // end the count since.
  Step(GKLogRepeats::kSayEveryMs);
  // Two packets make 602 unknown types; one had its own line, which leaves 601.
  EXPECT_EQ(log.Count("left out: 601 more of \"weird: unknown type(200) inside packet\"\n"), 1);
  m_peer->SendPacket(flood);
  // Ten milliseconds are too few for the next minute's count, so the 301 of this packet are still
  // unsaid when Disconnect is called.
  Step(10);
  m_client->Disconnect(0);
  EXPECT_EQ(log.Count("left out: 301 more of \"weird: unknown type(200) inside packet\"\n"), 1);
  // The first unknown type, the count of 601 and the count of 301.
  EXPECT_EQ(log.Lines().size(), 3u);
}

// Each message stops before its fields are complete or announces a length with nothing behind it.
// All cases run on one connection, so a later case can pass only if the client got over the
// earlier ones.
TEST_F(MessagesTest, MalformedMessagesAreLoggedAndSurvived) {
  struct Case {
    const char* line;
    std::function<void(EncodeBuffer&)> write;
  } cases[] = {
      {"weird: truncated ObjectAdd\n",
       [](EncodeBuffer& p) {
         // The 5000 stands where PutPacket would put the length of the state, and no state
         // follows.
         p.PutByte(1, 1), p.PutShort(3, 7), p.PutShort(10, 8), p.PutShort(5, 10), p.PutShort(5000, 12);
       }},
      {"weird: truncated game event\n",
       [](EncodeBuffer& p) { p.PutByte(0, 1), p.PutShort(1, 7), p.PutShort(900, 13); }},
      {"weird: truncated ObjectUpdate\n", [](EncodeBuffer& p) { p.PutByte(3, 1), p.PutShort(1, 7); }},
      {"weird: truncated UserAdd\n", [](EncodeBuffer& p) { p.PutByte(5, 1), p.PutShort(1, 7); }},
      {"weird: truncated UserUpdate\n", [](EncodeBuffer& p) { p.PutByte(7, 1); }},
      {"weird: truncated server message\n",
       [](EncodeBuffer& p) { p.PutByte(8, 1), p.PutByte(3, 3), p.PutShort(4000, 15); }},
      {"weird: truncated login reply\n", [](EncodeBuffer& p) { p.PutByte(9, 1), p.PutShort(30000, 15); }},
      {"weird: truncated fragment\n", [](EncodeBuffer& p) { p.PutByte(10, 1); }},
  };
  for (const Case& c : cases) {
    nettest::LogCapture log;
    EventBuf raw;
    c.write(raw);
    raw.FinishWrite();
    // Sent raw, without MSG_END, so the message is cut where it stops.
    m_transport->SendReliable(PKT_DATA, std::vector<uint8_t>(raw.m_buf, raw.m_buf + raw.m_len));
    Step(10);
    EXPECT_EQ(log.Count(c.line), 1) << c.line;
  }
  // A truncated message is dropped whole: the sink gets no call with the fields that could still
  // be read.
  EXPECT_TRUE(m_sink.calls.empty());
  // An end first: nothing after it is read.
  m_peer->SendPacket([](EncodeBuffer& p) {
    // Type 4 is the end. The complete user removal behind it would reach the sink as "userremove"
    // if reading went on.
    p.PutByte(4, 1);
    p.PutByte(6, 1), p.PutShort(9, 7);
  });
  Step(10);
  EXPECT_TRUE(m_sink.calls.empty());
  EXPECT_TRUE(m_client->IsLoggedIn());
}

// Both directions go to the same file: the add that arrives from the server and the remove the
// client is asked to send. The remove is recorded during the call itself, since no step follows
// before the file is read.
TEST_F(MessagesTest, RecordingOfObjectMessages) {
  m_client->m_recording = std::tmpfile();
  ASSERT_NE(m_client->m_recording, nullptr);
  EventBuf data = Buffer(3, 1);
  m_peer->SendPacket([&](EncodeBuffer& p) {
    p.PutByte(1, 1), p.PutShort(3, 7), p.PutShort(10, 8), p.PutShort(5, 10), p.PutPacket(data, 12);
  });
  Step(10);
  uint32_t now = static_cast<uint32_t>(GetGameTimeMs());
  m_client->RemoveObject(2, 10);
  FILE* f = m_client->m_recording;
  // The client must let go of the file before it is closed here, or it would keep a pointer to a
  // closed stream.
  m_client->m_recording = nullptr;
  // C requires a reposition between writing and reading the same stream, besides the need to start
  // at the top.
  std::rewind(f);
  // 200 bytes are more than enough: the add takes seven words and 3 data bytes, 31 in all, and the
  // remove five words, 20. Any extra output would show up as a longer result.
  std::vector<uint8_t> got(200);
  got.resize(std::fread(got.data(), 1, got.size(), f));
  std::fclose(f);
  std::vector<uint8_t> want;
  // Words are four bytes, lowest first: 10 becomes 0A 00 00 00.
  auto put = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) want.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  ASSERT_EQ(m_sink.calls.size(), 1u);
  uint32_t received = now;  // no step between the two
  for (uint32_t v : {1u, received, 1u, 3u, 10u, 5u, static_cast<uint32_t>(data.BitLength())}) put(v);
  want.insert(want.end(), data.m_buf, data.m_buf + 3);
  for (uint32_t v : {2u, now, 2u, 2u, 10u}) put(v);
  EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace clienttest

namespace clienttest {
namespace {

// A second add for a serial still in the queue is both logged and reported as an assertion. The
// catcher must be in place before it, and the capture must end before the expectations are
// checked.
TEST_F(MessagesTest, DuplicateAddIsABrokenInvariant) {
  nettest::AssertCatcher asserts;
  EventBuf state = Buffer(2, 1);
  testing::internal::CaptureStdout();
  m_client->AddObject(1, 20, 4, &state);
  m_client->AddObject(1, 20, 4, &state);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("ack!  not sending duplicate add id 20 type 4\n"), std::string::npos);
  EXPECT_EQ(asserts.Reports().size(), 1u);
}

TEST_F(MessagesTest, ServerClockAndStatistics) {
  nettest::LogCapture log;
  m_transport->SetSendClock(true);
  // The packet carries no message: the clock reaches the sink with the packet, not through the
  // parser's message types.
  m_peer->SendPacket([](EncodeBuffer&) {});
  Step(10);
  const RecordingSink::Call* clock = m_sink.Last("clock");
  ASSERT_NE(clock, nullptr);
  EXPECT_NE(clock->a, 0u);
  EXPECT_EQ(m_client->GetStat(1), 0u);
  EXPECT_EQ(log.Lines().size(), 2u);
  // rfind with position 0 is a prefix test; the figures after the prefix vary and are not
  // compared.
  EXPECT_EQ(log.Lines()[0].rfind("ping: ", 0), 0u);
  EXPECT_EQ(log.Lines()[1].rfind("bps out/in: ", 0), 0u);
  EXPECT_GT(m_client->GetStat(4), 0u);
  EXPECT_GT(m_client->GetStat(5), 0u);
}

// Each code of GetStat gives its figure of the transport's statistics
// (rates, bytes, ping and jitter in tenths of a millisecond, loss in
// thousandths of a percent, sizes, waiting messages, lost packets), after
// traffic whose answers come back after uneven delays and of which some
// datagrams are lost, so that figures a mix-up would swap differ.
TEST_F(MessagesTest, EachStatisticCodeGivesItsFigure) {
  const EventBuf event = Buffer(3, 5);
  // A minute and more of traffic, more of it from the client, so that the
  // rates of the minute are known and differ.
  for (int second = 0; second < 64; ++second) {
    // Over 64 seconds the client sends 192 events and the peer 16 packets, which keeps the two
    // rates and byte counts apart.
    for (int i = 0; i < 3; ++i) {
      EventBuf copy = event;
      m_client->SendGameEvent(0, &copy, 1);
    }
    if (second % 4 == 0) m_peer->SendPacket([](EncodeBuffer&) {});
    Step(1000);
  }
  // Then answers after uneven delays, and some datagrams lost.
  m_transport->SetFaults([](const kestest::PacketView& p) {
    kestest::Fault f;
    // Datagrams with index 3, 7, 11 and so on are lost on the way to the peer.
    if (p.direction == kestest::PeerDirection::kToPeer && p.index % 4 == 3) {
      f.action = kestest::FaultAction::kDrop;
    } else if (p.direction == kestest::PeerDirection::kToClient) {
      f.action = kestest::FaultAction::kDelay;
      // Delays cycle through 10, 45 and 80 ms, so the ping varies and jitter gets a figure of its
      // own.
      f.delayMs = 10 + 35 * (p.index % 3);
    }
    return f;
  });
  for (int i = 0; i < 30; ++i) {
    EventBuf copy = event;
    m_client->SendGameEvent(0, &copy, 1);
    m_peer->SendPacket([](EncodeBuffer&) {});
    Step(25);
  }
  // The faults stay on until the queue is empty. The table's 0 for code 11 depends on this wait.
  ASSERT_TRUE(RunUntil([&] { return m_client->GetStat(11) == 0; }, 20000));
  m_transport->SetFaults(nullptr);
  TransportStats s;
  // The transport fills s through a pointer passed as an integer. No step may come between this
  // and the GetStat calls, or the figures could move on.
  m_client->SetOption(XCVR_CTL_STATS, reinterpret_cast<intptr_t>(&s));
  // The cast cuts off the rest: 45.67 gives 456, not 457.
  const auto tenths = [](float v) { return static_cast<uint32_t>(v * 10); };
  SCOPED_TRACE(testing::Message() << "ping " << s.ping << " jitter " << s.jitter << " loss " << s.lossPercent
                                  << " lost " << s.lostPackets << " size " << s.packetSize << " estimate "
                                  << s.sizeEstimate << " rates " << s.rateOut << "/" << s.rateIn);
  // These checks guard the test itself: with equal or zero figures, two swapped codes would still
  // pass.
  ASSERT_NE(tenths(s.ping), tenths(s.jitter));
  ASSERT_GT(s.lostPackets, 0u);
  ASSERT_GT(s.lossPercent, 0.0f);
  ASSERT_NE(s.rateOut, s.rateIn);
  ASSERT_NE(s.bytesOut, s.bytesIn);
  // Codes 13, 0 and -1 have no figure and must give 0.
  const struct {
    int code;
    uint32_t figure;
  } cases[] = {
      {2, s.rateOut},
      {3, s.rateIn},
      {4, s.bytesOut},
      {5, s.bytesIn},
      {6, tenths(s.ping)},
      {7, tenths(s.jitter)},
      {8, static_cast<uint32_t>(s.lossPercent * 1000)},
      {9, static_cast<uint32_t>(s.packetSize)},
      {10, static_cast<uint32_t>(s.sizeEstimate)},
      {11, 0},
      {12, s.lostPackets},
      {13, 0},
      {0, 0},
      {-1, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(m_client->GetStat(c.code), c.figure) << "code " << c.code;
}

}  // namespace
}  // namespace clienttest
