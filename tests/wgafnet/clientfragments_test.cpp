// Messages larger than a data packet's free room, cut into fragment sets.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "include/sanitizerbuild.h"
#include "tests/wgafnet/clientfixture.h"

#if defined(KES_ADDRESS_SANITIZER)
extern "C" void __sanitizer_purge_allocator();
#endif

namespace clienttest {
namespace {

// Resident memory of this process, in bytes.
size_t ResidentBytes() {
  long pages = 0, resident = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
  std::fclose(f);
  return static_cast<size_t>(resident) * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// Under AddressSanitizer freed memory is held back in a quarantine of its
// own; it is given back here so resident memory shows what is really held.
void ReleaseFreedMemory() {
#if defined(KES_ADDRESS_SANITIZER)
  __sanitizer_purge_allocator();
#endif
}

int CountPrefix(const nettest::LogCapture& log, const std::string& prefix) {
  int n = 0;
  for (const std::string& line : log.Lines()) n += line.compare(0, prefix.size(), prefix) == 0;
  return n;
}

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
  // Pieces of no bits, indices [first, first + count) of set id.
  static void PutEmptyPieces(EncodeBuffer& p, int id, int first, int count) {
    EventBuf empty;
    empty.FinishWrite();
    for (int i = 0; i < count; ++i)
      p.PutByte(10, 1), p.PutByte(id, 0), p.PutShort(first + i, 0), p.PutPacket(empty, 13);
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

// A new session on the same connection keeps nothing of what was under way
// in either direction: a set half received, large events queued to leave in
// fragments. What is sent next arrives alone.
TEST_F(FragmentsTest, ResetMessagesDropsWhatWasUnderWayAndKeepsTheLogin) {
  std::vector<uint8_t> payload;
  EventBuf received = EventMessage(300, &payload);
  SendPiece(4, 1, received, 0, 64);
  Step(10);
  ASSERT_EQ(m_client->FragmentSets(), 1u);
  EventBuf event;
  for (int i = 0; i < 5000; ++i) event.PutByte(static_cast<uint8_t>(i * 7), 0);
  event.FinishWrite();
  m_client->SendGameEvent(0, &event, 5);
  m_client->SendGameEvent(0, &event, 6);
  ASSERT_EQ(m_client->QueuedMessages(), 2u);
  const size_t before = m_peer->messages.size();

  m_client->ResetMessages();
  EXPECT_EQ(m_client->FragmentSets(), 0u);
  EXPECT_EQ(m_client->FragmentBytes(), 0u);
  EXPECT_EQ(m_client->QueuedMessages(), 0u);
  EXPECT_TRUE(m_client->IsLoggedIn());

  EventBuf small;
  small.PutByte(1, 0);
  small.FinishWrite();
  m_client->SendServerRequest(48, &small);
  ASSERT_TRUE(RunUntil([&] { return m_peer->messages.size() > before; }, 20000, 10));
  Step(1000);
  ASSERT_EQ(m_peer->messages.size(), before + 1);
  EXPECT_EQ(m_peer->messages.back().a, 48u);
  EXPECT_EQ(m_peer->fragmentPieces, 0);
  // The set half received before is gone: its end finds nothing to join.
  SendEnd(4, 1);
  Step(10);
  EXPECT_TRUE(m_sink.calls.empty());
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

// A set that would join to more than a message may hold is dropped, with
// pieces as large as a data packet carries.
TEST_F(FragmentsTest, OversizedSetIsDropped) {
  nettest::LogCapture log;
  EventBuf big;
  for (int i = 0; i < 16300; ++i) big.PutBit(i % 3 == 0);
  big.FinishWrite();
  bool dropped = false;
  for (int index = 1; index <= 4200 && !dropped; ++index) {
    EventBuf m;
    m.PutByte(10, 1), m.PutByte(3, 0), m.PutShort(index, 0), m.PutPacket(big, 13);
    m.FinishWrite();
    m_client->ParsePacket(&m);
    dropped = log.Count("weird: fragment set 3 too large, dropped\n") == 1;
  }
  EXPECT_TRUE(dropped);
  EXPECT_EQ(m_client->FragmentSets(), 0u);
  EXPECT_EQ(m_client->FragmentBytes(), 0u);
}

// Pieces of no bits cost the server nothing but the client memory: one set
// may hold only so many, and what it held is given back when it goes.
TEST_F(FragmentsTest, PieceFloodOfOneSetIsCut) {
  nettest::LogCapture log;
  const int kPerPacket = 200;
  const int total = static_cast<int>(kMaxPiecesPerSet) + 2 * kPerPacket;
  for (int first = 1; first <= total; first += kPerPacket)
    m_peer->SendPacket([&](EncodeBuffer& p) { PutEmptyPieces(p, 5, first, kPerPacket); });
  ASSERT_TRUE(RunUntil([&] { return m_transport->Outstanding() == 0; }, 20000, 10));
  EXPECT_EQ(log.Count("weird: fragment set 5 has too many pieces, dropped\n"), 1);
  EXPECT_LE(m_client->FragmentBytes(), 2u * kPerPacket * 256);
  // The connection still carries fragments as before.
  std::vector<uint8_t> payload;
  EventBuf m = EventMessage(40, &payload);
  SendPiece(6, 1, m, 0, m.BitLength());
  SendEnd(6, 1);
  Step(10);
  ASSERT_EQ(m_sink.calls.size(), 1u);
  EXPECT_EQ(m_sink.calls[0].data, payload);
}

// Hundreds of megabytes' worth of empty pieces over all set ids: what the
// sets hold stays within the budget, counted and resident, the oldest
// unfinished set going first.
TEST_F(FragmentsTest, ZeroBitFloodStaysWithinTheBudget) {
  nettest::LogCapture log;
  const int kPiecesPerSet = 3400;
  const int kSets = 300;  // the ids wrap: later sets meet earlier ones
  const int kPerParse = 850;
  ReleaseFreedMemory();
  const size_t before = ResidentBytes();
  size_t peakResident = before;
  size_t peakCounted = 0;
  EventBuf packet;
  for (int n = 0; n < kSets; ++n) {
    int id = n % 256;
    int base = 1 + (n / 256) * kPiecesPerSet;
    for (int first = 0; first < kPiecesPerSet; first += kPerParse) {
      packet.StartWrite();
      PutEmptyPieces(packet, id, base + first, kPerParse);
      packet.FinishWrite();
      m_client->ParsePacket(&packet);
      peakCounted = std::max(peakCounted, m_client->FragmentBytes());
    }
    if (n % 25 == 24) {
      ReleaseFreedMemory();
      peakResident = std::max(peakResident, ResidentBytes());
    }
  }
  EXPECT_LE(peakCounted, kFragmentBudget);
  EXPECT_GT(peakCounted, kFragmentBudget / 2);
  // The budget, and as much again for what the allocator and the sanitizer
  // keep around each piece. (The thread sanitizer's shadow of the heap is
  // several times the heap: there resident memory says nothing.)
#if !defined(KES_THREAD_SANITIZER)
  EXPECT_LT(peakResident - before, 2 * kFragmentBudget + 8 * 1024 * 1024)
      << "resident growth " << (peakResident - before) / 1024 << " KiB";
#endif
  EXPECT_GT(CountPrefix(log, "weird: fragment sets over their memory budget, set "), 0);
  EXPECT_TRUE(m_sink.calls.empty());
}

// An end message repeated for one set, more often than the pending count
// could take (32768 ends of 65535 pieces): the second end drops the set.
// The connection's log says so once, and counts the others in every packet
// after, said when a minute of the program's clock is up.
TEST_F(FragmentsTest, RepeatedEndMessagesDropTheSet) {
  nettest::LogCapture log;
  const int kPerPacket = 200;
  const int kPackets = 200;
  for (int packet = 0; packet < kPackets; ++packet) {
    EventBuf m;
    for (int i = 0; i < kPerPacket; ++i) m.PutByte(10, 1), m.PutByte(9, 0), m.PutShort(0, 0), m.PutShort(65535, 0);
    m.FinishWrite();
    m_client->ParsePacket(&m);
  }
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"weird: fragment set 9 ended twice, dropped\n"});
  EXPECT_EQ(m_client->FragmentSets(), 0u);

  // Through the server as well; afterwards a set of that id joins as before.
  m_peer->SendPacket([&](EncodeBuffer& p) {
    for (int i = 0; i < 3; ++i) p.PutByte(10, 1), p.PutByte(9, 0), p.PutShort(0, 0), p.PutShort(2, 0);
  });
  Step(10);
  EXPECT_EQ(log.Lines().size(), 1u);
  Step(GKLogRepeats::kSayEveryMs);
  EXPECT_EQ(log.Count("left out: " + std::to_string(kPackets * kPerPacket / 2) +
                      " more of \"weird: fragment set 9 ended twice, dropped\"\n"),
            1);
  std::vector<uint8_t> payload;
  EventBuf m = EventMessage(60, &payload);
  SendPiece(9, 1, m, 0, 100);
  SendPiece(9, 2, m, 100, m.BitLength() - 100);
  Step(10);
  ASSERT_EQ(m_sink.calls.size(), 1u);
  EXPECT_EQ(m_sink.calls[0].data, payload);
  EXPECT_EQ(m_client->FragmentSets(), 0u);
  EXPECT_EQ(log.Lines().size(), 2u);
}

}  // namespace
}  // namespace clienttest

namespace clienttest {
namespace {

// A fragment set of one piece holding the message, and its end, as a
// server writes them into a packet.
void PutWholeSet(EncodeBuffer& p, int id, const EventBuf& message) {
  p.PutByte(10, 1), p.PutByte(id, 0), p.PutShort(1, 0), p.PutPacket(message, 13);
  p.PutByte(10, 1), p.PutByte(id, 0), p.PutShort(0, 0), p.PutShort(1, 0);
}

EventBuf Written(const std::function<void(EncodeBuffer&)>& write) {
  EventBuf b;
  write(b);
  b.FinishWrite();
  return b;
}

// A packet that repeats one malformed message (or holds it in each of many
// joined sets) costs the log its first line, whatever the number, and the
// connection's later packets nothing more until the count of the others is
// said, a minute on: a server cannot fill the player's disk (and the
// scripts' log) with it.
TEST_F(FragmentsTest, ARepeatedMalformedMessageCostsTheConnectionItsFirstLineAndACountAMinute) {
  constexpr int kRepeats = 300;
  constexpr int kPackets = 3;
  // The messages of the cases' joined sets.
  const EventBuf unknown = Written([](EncodeBuffer& m) { m.PutByte(200, 1); });
  const EventBuf truncated = Written([](EncodeBuffer& m) { m.PutByte(3, 1), m.PutShort(1, 7); });
  // kRepeats whole sets, each wrapped in four more levels of sets: every
  // inner set completes one level too deep.
  const EventBuf tooDeep = Written([](EncodeBuffer& outer) {
    EventBuf level = Written([](EncodeBuffer& m) {
      for (int i = 0; i < kRepeats; ++i) PutWholeSet(m, i % 128, Written([](EncodeBuffer& e) { e.PutByte(6, 1); }));
    });
    for (int depth = 0; depth < 3; ++depth)
      level = Written([&](EncodeBuffer& m) { PutWholeSet(m, 130 + depth, level); });
    PutWholeSet(outer, 140, level);
  });
  struct Case {
    const char* first;  // the line each repeat would write
    int repeats;        // lines of it a packet would cost, one a message
    std::function<void(EncodeBuffer&)> write;
  } cases[] = {
      // Every second end of set 200 is its repeat.
      {"weird: fragment set 200 ended twice, dropped\n", kRepeats / 2,
       [](EncodeBuffer& p) {
         for (int i = 0; i < kRepeats; ++i) p.PutByte(10, 1), p.PutByte(200, 0), p.PutShort(0, 0), p.PutShort(1, 0);
       }},
      {"weird: unknown type(200) inside packet\n", kRepeats,
       [&](EncodeBuffer& p) {
         for (int i = 0; i < kRepeats; ++i) PutWholeSet(p, i % 128, unknown);
       }},
      {"weird: truncated ObjectUpdate\n", kRepeats,
       [&](EncodeBuffer& p) {
         for (int i = 0; i < kRepeats; ++i) PutWholeSet(p, i % 128, truncated);
       }},
      {"weird: fragments nested too deep\n", kRepeats, [&](EncodeBuffer& p) { p.PutBits(tooDeep, 0, 0); }},
  };
  for (const Case& c : cases) {
    nettest::LogCapture log;
    testing::internal::CaptureStdout();
    for (int packet = 0; packet < kPackets; ++packet) {
      EventBuf m = Written(c.write);
      m_client->ParsePacket(&m);
    }
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log.Count(c.first), 1) << c.first;
    // A truncated message also has the reader's own line.
    EXPECT_LE(log.Lines().size(), 2u) << c.first;
    EXPECT_EQ(printed, "") << c.first;
    Step(GKLogRepeats::kSayEveryMs);
    std::string said = c.first;
    said.pop_back();
    EXPECT_EQ(log.Count("left out: " + std::to_string(kPackets * c.repeats - 1) + " more of \"" + said + "\"\n"), 1)
        << c.first;
    EXPECT_LE(log.Lines().size(), 4u) << c.first;
    EXPECT_TRUE(m_sink.calls.empty()) << c.first;
    EXPECT_EQ(m_client->FragmentSets(), 0u) << c.first;
  }
}

// The same through the transport: the packet of the reproducer (three
// hundred repeated ends of one set) as the server sends it; the connection's
// end says the count.
TEST_F(FragmentsTest, RepeatedEndsFromTheServerCostTheConnectionItsFirstLineAndACount) {
  nettest::LogCapture log;
  for (int packet = 0; packet < 3; ++packet)
    m_peer->SendPacket([](EncodeBuffer& p) {
      for (int i = 0; i < 300; ++i) p.PutByte(10, 1), p.PutByte(200, 0), p.PutShort(0, 0), p.PutShort(1, 0);
    });
  ASSERT_TRUE(RunUntil([&] { return m_transport->Outstanding() == 0; }, 20000, 10));
  Step(10);
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"weird: fragment set 200 ended twice, dropped\n"});
  m_client->Disconnect(0);
  EXPECT_EQ(log.Count("left out: 449 more of \"weird: fragment set 200 ended twice, dropped\"\n"), 1);
  EXPECT_EQ(log.Lines().size(), 2u);
}

}  // namespace
}  // namespace clienttest
