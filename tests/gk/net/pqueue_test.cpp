/*
 * Drives a PacketQueue by hand on a frozen clock and checks what it sends, when, and what it
 * reports. A test queues packets, runs Service to put them on the wire, steps the clock and
 * acknowledges, while FakeTransport records each send with its number, try and time. Resends
 * happen inside Service, so stepping the clock alone sends nothing. The fixture puts its own game
 * clock in the global pointer for the length of a test. Many tests build a new owner and queue per
 * case, so that sends, numbers and round-trip state do not leak into the next one.
 */
#include "gk/net/pqueue.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "gk/gameclock.h"
#include "platform/clock.h"
#include "tests/support/stdoutcapture.h"
#include "tests/gk/net/nettest.h"

namespace {

constexpr int kData = 5;
constexpr int kProbe = 250;
// Close to the 32-bit wrap, so due times cross it.
constexpr uint32_t kStart = 0xFFFFFF00u;

// One SendRaw call as the queue made it. tries is 1 for a first send, and at is the clock value
// kept unsigned, the form the resend line prints.
struct Sent {
  int type;
  int len;
  int seq;
  int tries;
  uint32_t at;
};

class FakeTransport : public PacketQueueOwner {
 public:
  int SendRaw(int type, const uint8_t*, int length, int seq, int tries) override {
    sent.push_back({type, length, seq, tries, static_cast<uint32_t>(GetGameTimeMs())});
    // Runs after the record is stored, so a callback may call back into the queue. Its reference
    // points into the vector and is good only until the next send is recorded.
    if (onSend) onSend(sent.back());
    return 1;
  }
  bool PeerIPv4(uint8_t bytes[4]) const override {
    // Without an IPv4 address the queue has no peer to name, which suppresses its resend line.
    if (!ipv4) return false;
    bytes[0] = 127, bytes[1] = 0, bytes[2] = 0, bytes[3] = 5;
    return true;
  }

  std::vector<Sent> sent;
  bool ipv4 = true;
  std::function<void(const Sent&)> onSend;
};

class PacketQueueTest : public testing::Test {
 protected:
  void SetUp() override {
    // Real time stops before the game clock is set, so the clock stays at kStart until Step moves
    // it.
    plat::FreezeClock(0);
    m_clock.Reset(static_cast<int32_t>(kStart));
    m_oldClock = g_game_clock;
    g_game_clock = &m_clock;
  }
  void TearDown() override {
    // The global pointer must go back before the fixture dies, since m_clock dies with it.
    g_game_clock = m_oldClock;
    plat::ThawClock();
  }

  static void Step(uint32_t ms) { plat::StepClock(ms); }
  // Queues one packet and runs the service, as the transport's write does.
  static int SendOne(PacketQueue& q, int len, int32_t* next = nullptr, int type = kData) {
    static const uint8_t payload[MAX_PACKETSIZE] = {};
    int seq = q.Queue(type, payload, len);
    int32_t ignored;
    q.Service(next ? next : &ignored);
    return seq;
  }
  // Sends and acknowledges packets until the next one would get number seq.
  void CycleTo(PacketQueue& q, int seq) {
    for (int guard = 0; guard < 300; ++guard) {
      size_t before = t.sent.size();
      int s = SendOne(q, 5);
      ASSERT_EQ(t.sent.size(), before + 1) << "packet " << s << " waited";
      q.Ack(s, 0);
      // The number after 254 is 0, hence modulo 255 and not 256.
      if ((s + 1) % 255 == seq) return;
    }
    FAIL() << "never reached " << seq;
  }

  FakeTransport t;
  GameClock m_clock;
  GameClock* m_oldClock = nullptr;
};

TEST_F(PacketQueueTest, RoundTripSamplesSetTheTimeOut) {
  struct Case {
    std::vector<uint32_t> rtts;
    int32_t srtt8, rttvar4, rto;
  };
  // A first sample r gives 8r and r. Later ones add the error to the first value and |error| less
  // a quarter of the second to the second. For 100 then 60 the error is -40: 800 - 40 = 760 and
  // 100 + 40 - 25 = 115. The time-out is 760 / 8 + 115 = 210.
  const Case cases[] = {
      {{100}, 800, 100, 200},          {{100, 60}, 760, 115, 210}, {{1}, 8, 1, 3},  // never below 3 ms
      {{0, 40}, 320, 40, 80},                                                       // a zero round trip is no sample
      {{100, 60, 300}, 965, 292, 412},
  };
  for (const Case& c : cases) {
    FakeTransport owner;
    PacketQueue q(&owner);
    for (uint32_t rtt : c.rtts) {
      int seq = SendOne(q, 10);
      Step(rtt);
      EXPECT_EQ(q.Ack(seq, 0), 0);
    }
    SCOPED_TRACE(testing::PrintToString(c.rtts));
    EXPECT_EQ(q.SmoothedRtt8(), c.srtt8);
    EXPECT_EQ(q.RttVariance4(), c.rttvar4);
    EXPECT_EQ(q.Rto(), c.rto);
  }
}

// The clock's signed value passes 2^31 after 24.8 days of a session (or at
// once when the server's clock is there): a packet sent just before and
// acknowledged just after takes its round trip as any other.
TEST_F(PacketQueueTest, ARoundTripAcrossTheClocksSignedWrapIsASample) {
  // Both start 64 ms before a wrap, the first of the signed value and the second of the unsigned
  // one, so the 100 ms step crosses it.
  for (uint32_t sentAt : {0x7FFFFFC0u, 0xFFFFFFC0u}) {
    SCOPED_TRACE(sentAt);
    m_clock.Reset(static_cast<int32_t>(sentAt));
    FakeTransport owner;
    PacketQueue q(&owner);
    int seq = SendOne(q, 10);
    Step(100);
    EXPECT_EQ(q.Ack(seq, 0), 0);
    EXPECT_EQ(q.SmoothedRtt8(), 800);
    EXPECT_EQ(q.RttVariance4(), 100);
  }
}

TEST_F(PacketQueueTest, ResendsBackOffFromTheTimeOutUpTo5000) {
  struct Case {
    uint32_t sampleRtt;  // 0: no sample, rto stays 300
    std::vector<int32_t> gaps;
  };
  // A sample of 1000 sets the time-out to 1000 + 1000 = 2000. The waits then double to 4000, and
  // 8000 is cut to 5000.
  const Case cases[] = {
      {0, {300, 600, 1200, 2400, 4800, 5000, 5000}},
      {1000, {2000, 4000, 5000, 5000}},
  };
  for (const Case& c : cases) {
    nettest::LogCapture log(4);
    FakeTransport owner;
    PacketQueue q(&owner);
    if (c.sampleRtt) {
      int s = q.Queue(kData, nullptr, 0);
      q.Service(nullptr);
      Step(c.sampleRtt);
      q.Ack(s, 0);
    }
    // Drops the sampling packet from the record, so the counts below start with the packet under
    // test.
    owner.sent.clear();
    int32_t next = -1;
    static const uint8_t payload[10] = {};
    int seq = q.Queue(kData, payload, sizeof payload);
    q.Service(&next);
    ASSERT_EQ(owner.sent.size(), 1u);
    for (size_t k = 0; k < c.gaps.size(); ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(next, c.gaps[k]);
      // Stopping one millisecond short and then stepping the last one pins the due time exactly:
      // nothing may go at gap - 1, and the resend must go at gap.
      Step(static_cast<uint32_t>(c.gaps[k] - 1));
      q.Service(&next);
      EXPECT_EQ(owner.sent.size(), k + 1) << "resent early";
      Step(1);
      q.Service(&next);
      ASSERT_EQ(owner.sent.size(), k + 2);
      EXPECT_EQ(owner.sent.back().seq, seq);
      EXPECT_EQ(owner.sent.back().tries, static_cast<int>(k) + 2);
    }
    // One level-4 line per resend, naming the IPv4 peer.
    ASSERT_EQ(log.Lines().size(), c.gaps.size());
    char first[160];
    // The values are read after all the resends but must match the line of the first one, so an
    // unacknowledged resend lengthens that packet's own wait and leaves Rto() alone.
    std::snprintf(first, sizeof first, "resending seq %d (try #2 rtt %d+/-%d rto %d curtime %lu) 127.0.0.5\n", seq,
                  q.SmoothedRtt8() / 8, q.RttVariance4() / 4, q.Rto(), static_cast<unsigned long>(owner.sent[1].at));
    EXPECT_EQ(log.Lines()[0], first);
  }
}

TEST_F(PacketQueueTest, ResendLineOnlyForIPv4PeersAndOnlyAtLevel4) {
  for (int verbosity : {3, 4}) {
    for (bool ipv4 : {false, true}) {
      nettest::LogCapture log(verbosity);
      FakeTransport owner;
      owner.ipv4 = ipv4;
      PacketQueue q(&owner);
      SendOne(q, 1);
      // 300 is the time-out before any sample, so exactly one resend falls due.
      Step(300);
      q.Service(nullptr);
      EXPECT_EQ(owner.sent.size(), 2u);
      EXPECT_EQ(log.Lines().size(), verbosity == 4 && ipv4 ? 1u : 0u);
    }
  }
}

// An acknowledgement of a resent packet cannot tell which copy it answers, so it gives no round
// trip. Until a first sample exists it doubles the time-out instead: 300, 600, 1200.
TEST_F(PacketQueueTest, AcknowledgedResendsDoubleTheTimeOutUntilASample) {
  PacketQueue q(&t);
  int32_t expected[] = {600, 1200};
  for (int32_t rto : expected) {
    int seq = SendOne(q, 10);
    Step(static_cast<uint32_t>(q.Rto()));
    q.Service(nullptr);
    q.Ack(seq, 0);
    EXPECT_EQ(q.Rto(), rto);
    EXPECT_EQ(q.SmoothedRtt8(), 0);
  }
  // The first real sample replaces the doubled value: 50 + 50 = 100, down from 1200.
  int seq = SendOne(q, 10);
  Step(50);
  q.Ack(seq, 0);
  EXPECT_EQ(q.Rto(), 100);
  seq = SendOne(q, 10);
  Step(100);
  q.Service(nullptr);
  q.Ack(seq, 0);
  EXPECT_EQ(q.Rto(), 100) << "a resent packet gives no sample once there is one";
}

TEST_F(PacketQueueTest, SequenceNumbersSkip255) {
  PacketQueue q(&t);
  std::vector<int> seqs;
  // 257 packets cover the 255 usable numbers and two more, which shows the step from 254 to 0.
  for (int k = 0; k < 257; ++k) {
    int s = SendOne(q, 1);
    q.Ack(s, 0);
    seqs.push_back(s);
  }
  for (int k = 0; k < 255; ++k) ASSERT_EQ(seqs[k], k);
  EXPECT_EQ(seqs[255], 0);
  EXPECT_EQ(seqs[256], 1);
  for (const Sent& s : t.sent) EXPECT_NE(s.seq, kNoSequence);
}

TEST_F(PacketQueueTest, AFifthPacketIsDroppedWithThreeLines) {
  struct Case {
    int inFlight;
    const char* out;
  };
  const Case cases[] = {
      {0, "packets queued: 4\npackets pipelined: 0\ndropping packet type 5 len 7, sorry\n"},
      {2, "packets queued: 2\npackets pipelined: 2\ndropping packet type 5 len 7, sorry\n"},
  };
  for (const Case& c : cases) {
    FakeTransport owner;
    PacketQueue q(&owner);
    // Packets sent but not acknowledged still take up slots, so two in flight leave room for two
    // more.
    for (int k = 0; k < c.inFlight; ++k) SendOne(q, 1);
    for (int k = c.inFlight; k < PQBUF_NUM; ++k) ASSERT_EQ(q.Queue(kData, "x", 1), k);
    testing::internal::CaptureStdout();
    EXPECT_EQ(q.Queue(kData, "1234567", 7), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
    EXPECT_EQ(q.PacketsQueued() + q.PacketsPipelined(), PQBUF_NUM);
    // The dropped packet took no number.
    q.Ack(0, 0);
    // Empties the queue in both cases. Number 0 may be acknowledged twice here, which the queue
    // ignores.
    for (int k = 0; k < PQBUF_NUM; ++k) {
      q.Service(nullptr);
      q.Ack(k, 0);
    }
    EXPECT_EQ(q.Queue(kData, "x", 1), PQBUF_NUM);
  }
}

TEST_F(PacketQueueTest, APacketWaitsWhile64NumbersBehindIsUnacknowledged) {
  struct Case {
    int held, blocked;
  };
  // 63 is one ahead of 255, which is never used, so it never waits.
  const Case cases[] = {{6, 70}, {0, 64}, {200, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.held);
    t.sent.clear();
    PacketQueue q(&t);
    // A new queue already stands at 0, and cycling there would take a whole lap.
    if (c.held) {
      ASSERT_NO_FATAL_FAILURE(CycleTo(q, c.held));
    }
    ASSERT_EQ(SendOne(q, 5), c.held);
    ASSERT_NO_FATAL_FAILURE(CycleTo(q, c.blocked));
    size_t before = t.sent.size();
    EXPECT_EQ(SendOne(q, 5), c.blocked);
    EXPECT_EQ(t.sent.size(), before) << "sent while " << c.held << " is unacknowledged";
    EXPECT_EQ(q.PacketsQueued(), 1);
    q.Ack(c.held, 0);
    // The released number goes out in this call. Its cost of 48 leaves 1997 of the window, and the
    // offer is capped at 681.
    EXPECT_EQ(q.Service(nullptr), 681);
    ASSERT_EQ(t.sent.size(), before + 1);
    EXPECT_EQ(t.sent.back().seq, c.blocked);
  }
}

TEST_F(PacketQueueTest, ServiceOffersRoomOnlyWithRoomAndFewPacketsOut) {
  struct Case {
    std::vector<int> inFlight;  // payload lengths
    int room;
  };
  // A packet costs its length plus 43, rounded down to a multiple of 8: 500 gives 536 and 1400
  // gives 1440. The second 1000-byte packet costs 1040 with 1005 left and still goes, so a packet
  // may overrun the window that it finds open.
  const Case cases[] = {
      {{}, 681},         {{500, 500}, 681},  // 2045 - 2 * 536 = 973, at most 681
      {{1400}, 605},                         // 2045 - 1440
      {{1500}, 0},                           // 509 is under a quarter of the window
      {{1, 1, 1}, 0},                        // three in flight
      {{1000, 1000}, 0},                     // the window is spent
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.inFlight));
    FakeTransport owner;
    PacketQueue q(&owner);
    static const uint8_t payload[MAX_PACKETSIZE] = {};
    auto push = [&](int len) {
      q.Queue(kData, payload, len);
      return q.Service(nullptr);
    };
    int room = q.Service(nullptr);
    for (int len : c.inFlight) room = push(len);
    EXPECT_EQ(room, c.room);
    EXPECT_EQ(owner.sent.size(), c.inFlight.size());
    EXPECT_EQ(q.PacketsQueued(), 0);
  }
}

TEST_F(PacketQueueTest, APacketQueuedBehindThreeInFlightGoesOutWhileTheWindowHasRoom) {
  PacketQueue q(&t);
  for (int k = 0; k < 3; ++k) SendOne(q, 1);
  ASSERT_EQ(q.PacketsPipelined(), 3);
  q.Queue(kData, "x", 1);
  // Three in flight stop the offer of room to the caller, not a packet that is already queued: the
  // same call sends it and returns 0.
  EXPECT_EQ(q.Service(nullptr), 0);
  ASSERT_EQ(t.sent.size(), 4u);
  EXPECT_EQ(t.sent.back().seq, 3);
  EXPECT_EQ(q.PacketsPipelined(), 4);
  EXPECT_EQ(q.PacketsQueued(), 0);
}

TEST_F(PacketQueueTest, FlushSendsEverythingAndSpacesTheResends) {
  PacketQueue q(&t);
  static const uint8_t big[2000] = {};
  for (int k = 0; k < 3; ++k) q.Queue(kData, big, sizeof big);
  q.Flush();
  ASSERT_EQ(t.sent.size(), 3u);
  EXPECT_EQ(q.PacketsPipelined(), 3);
  // Each 2000-byte packet costs 2040, so the total of 6120 is far past the 2045 window that
  // Service keeps to.
  EXPECT_EQ(q.BytesPipelined(), 3 * 2040);
  EXPECT_EQ(q.PacketsQueued(), 0);
  int32_t next = 0;
  EXPECT_EQ(q.Service(&next), 0);
  EXPECT_EQ(next, 100);
  for (int k = 0; k < 3; ++k) {
    // The flushed packets fall due 100, 150 and 200 ms after the flush, so they are resent one by
    // one instead of in a burst.
    Step(k == 0 ? 100 : 50);
    q.Service(&next);
    ASSERT_EQ(t.sent.size(), 4u + k);
    EXPECT_EQ(t.sent.back().seq, k);
    EXPECT_EQ(t.sent.back().tries, 2);
  }
}

TEST_F(PacketQueueTest, SendingFarFromTheLastNumberIsReported) {
  struct Case {
    int last;
    bool acked;
    const char* out;
  };
  // Packet 0 stays unacknowledged while the numbers run on, and its resend is reported from a
  // distance of 67 but not 66. An acknowledged 67 is gone and prints as purged. Left in flight, it
  // is resent just before 0 and so shows try#2.
  const Case cases[] = {
      {66, true, ""},
      {67, true, "wtf?  I just sent seq 0(0;try#2;AS len 10) after 67(purged).\n"},
      {67, false, "wtf?  I just sent seq 0(0;try#2;AS len 10) after 67(3;try#2;AS len 5).\n"},
  };
  static const uint8_t payload[10] = {};
  for (const Case& c : cases) {
    FakeTransport owner;
    PacketQueue q(&owner);
    q.Queue(kData, payload, 10);
    q.Service(nullptr);
    // Flush knows no 64-number rule, so the numbers can run far ahead.
    for (int s = 1; s <= c.last; ++s) {
      ASSERT_EQ(q.Queue(kData, payload, 5), s);
      q.Flush();
      if (s < c.last || c.acked) q.Ack(s, 0);
    }
    Step(300);
    testing::internal::CaptureStdout();
    q.Service(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
    EXPECT_EQ(owner.sent.back().seq, 0);
  }
}

TEST_F(PacketQueueTest, BadInputLeavesTheBooksIntact) {
  nettest::AssertCatcher asserts;
  kestest::StdoutCapture quiet;
  PacketQueue q(&t);
  static const uint8_t big[MAX_PACKETSIZE + 1] = {};
  EXPECT_EQ(q.Queue(kData, big, MAX_PACKETSIZE + 1), -1);
  EXPECT_EQ(q.Queue(kData, big, -1), -1);
  EXPECT_EQ(asserts.Reports().size(), 2u);

  // A null payload is an empty packet; an acknowledgement of a number not on
  // the wire yet, of an unknown number or of 255 changes nothing.
  EXPECT_EQ(q.Queue(kData, nullptr, 10), 0);
  // The length of 10 is dropped with the null payload: an empty packet costs 40, whereas ten bytes
  // would cost 48.
  EXPECT_EQ(q.BytesQueued(), 40);
  EXPECT_EQ(q.Ack(0, 0), 0);
  EXPECT_EQ(q.Ack(9, 0), 0);
  EXPECT_EQ(q.Ack(kNoSequence, 0), 0);
  // The four calls above add a single report to the two refused lengths.
  EXPECT_EQ(asserts.Reports().size(), 3u);
  EXPECT_EQ(q.PacketsQueued(), 1);
  q.Service(nullptr);
  ASSERT_EQ(t.sent.size(), 1u);
  EXPECT_EQ(t.sent[0].len, 0);
  EXPECT_EQ(q.Ack(0, 0), 0);
  EXPECT_EQ(q.Ack(0, 0), 0) << "a second acknowledgement is ignored";
  EXPECT_EQ(q.BytesPipelined(), 0);
  EXPECT_EQ(asserts.Reports().size(), 3u);
}

TEST_F(PacketQueueTest, ASendMayReleaseItsPacketAndQueueAnother) {
  // The transport gives up a size probe on its third try from inside the
  // send, acknowledging it itself, and queues the next probe at once.
  PacketQueue q(&t);
  int next = -1;
  // Runs inside Service, on the third send. The queue must cope with its current packet being
  // released and a new one taking a place before SendRaw returns.
  t.onSend = [&](const Sent& s) {
    if (s.type == kProbe && s.tries == 3) {
      q.Ack(s.seq, 0);
      next = q.Queue(kProbe, nullptr, 0);
    }
  };
  int seq = SendOne(q, 1, nullptr, kProbe);
  Step(300);
  q.Service(nullptr);
  // The second wait is double the first, so the third try comes 900 ms after the start. The same
  // Service call then sends the new probe, making four sends.
  Step(600);
  int32_t wish = 0;
  q.Service(&wish);
  ASSERT_EQ(t.sent.size(), 4u);
  EXPECT_EQ(t.sent[2].seq, seq);
  EXPECT_EQ(t.sent[3].seq, next);
  EXPECT_EQ(t.sent[3].tries, 1);
  EXPECT_EQ(q.PacketsPipelined(), 1);
  EXPECT_EQ(q.PacketsQueued(), 0);
  // The wait must be that of the new probe alone. Timing the released one as well would show here
  // or as a further send of seq below.
  EXPECT_EQ(wish, q.Rto());
  Step(static_cast<uint32_t>(q.Rto()));
  q.Service(nullptr);
  ASSERT_EQ(t.sent.size(), 5u);
  EXPECT_EQ(t.sent[4].seq, next) << "only the new probe is timed";
}

TEST_F(PacketQueueTest, StatsAndReset) {
  PacketQueue q(&t);
  int seq = SendOne(q, 10);
  Step(300);
  q.Service(nullptr);
  Step(600);
  q.Service(nullptr);
  q.Ack(seq, 0);
  TransportStats stats;
  q.GetStats(&stats);
  // Three sends decay to 2 in the counter, one acknowledgement counts 1.
  EXPECT_EQ(stats.lostPackets, 1u);
  // One lost of the 2 sends left in the counter is 50 percent. The ping below stays 0, as a resent
  // packet gave no sample.
  EXPECT_FLOAT_EQ(stats.lossPercent, 50.0f);
  EXPECT_EQ(stats.ping, 0.0f);

  seq = SendOne(q, 10);
  Step(100);
  q.Ack(seq, 0);
  q.Queue(kData, "abc", 3);
  q.GetStats(&stats);
  // The sample of 100 stores 800 and 100, reported as 800 / 8 = 100 and 100 / 4 = 25.
  EXPECT_FLOAT_EQ(stats.ping, 100.0f);
  EXPECT_FLOAT_EQ(stats.jitter, 25.0f);
  EXPECT_EQ(stats.packetsQueued, 1u);
  EXPECT_EQ(stats.bytesQueued, 40u);
  EXPECT_EQ(stats.packetsInFlight, 0u);

  SendOne(q, 1);
  int32_t rto = q.Rto();
  // Reset drops the packets and the round-trip average but keeps the time-out and the next number.
  // Numbers 0 to 3 are used by now, so the next is 4.
  q.Reset();
  EXPECT_EQ(q.PacketsQueued() + q.PacketsPipelined() + q.BytesQueued() + q.BytesPipelined(), 0);
  EXPECT_EQ(q.SmoothedRtt8(), 0);
  EXPECT_EQ(q.Rto(), rto);
  size_t sent = t.sent.size();
  // Longer than the 5000 ms cap on waits, so a packet that survived the reset would have to be
  // resent.
  Step(10000);
  int32_t next = -1;
  q.Service(&next);
  EXPECT_EQ(t.sent.size(), sent) << "nothing left to resend";
  EXPECT_EQ(next, 0);
  EXPECT_EQ(q.Queue(kData, "x", 1), 4) << "the numbering goes on";
}

}  // namespace
