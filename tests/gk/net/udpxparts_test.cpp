/*
 * Checks three pieces of transport bookkeeping without a socket or a clock: a queue of sequence
 * numbers to acknowledge, a memory of numbers already seen, and the search for the largest packet
 * size that gets through. The search narrows between a size known to work and a bound taken from a
 * failed probe, where a bound of 0 means none is known yet. Several tests write its fields
 * directly to start from a chosen state.
 */
#include <gtest/gtest.h>

#include <vector>

#include "gk/net/ackqueue.h"
#include "gk/net/seqring.h"
#include "gk/net/sizediscovery.h"

namespace {

TEST(AckQueue, KeepsEachNumberOnceAndHandsOutSevenAtATime) {
  AckQueue q;
  // Ten pushes, but 5 and 6 repeat while still waiting, so eight numbers are held, in order of
  // first arrival.
  for (uint8_t s : {5, 6, 7, 5, 8, 9, 10, 11, 12, 6}) q.Push(s);
  EXPECT_EQ(q.Size(), 8);
  uint8_t out[7];
  ASSERT_EQ(q.Take(out, 7), 7);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 7), (std::vector<uint8_t>{5, 6, 7, 8, 9, 10, 11}));
  // A number handed out may wait again (its packet came a second time).
  q.Push(5);
  ASSERT_EQ(q.Take(out, 7), 2);
  EXPECT_EQ(out[0], 12);
  EXPECT_EQ(out[1], 5);
  EXPECT_TRUE(q.Empty());
}

TEST(AckQueue, HoldsEveryByteValueAtOnce) {
  AckQueue q;
  for (int round = 0; round < 2; ++round) {
    // 7 is odd, so s * 7 modulo 256 visits each byte value once per round; the second round adds
    // only duplicates.
    for (int s = 0; s < 256; ++s) q.Push(static_cast<uint8_t>((s * 7 + round) & 255));
  }
  EXPECT_EQ(q.Size(), 256);
  uint8_t out[7];
  int total = 0;
  // 256 numbers need 37 takes, 36 of seven and one of four. The limit of 100 ends the loop if the
  // queue never empties.
  for (int i = 0; i < 100 && !q.Empty(); ++i) total += q.Take(out, 7);
  EXPECT_EQ(total, 256);
}

TEST(SeenSequenceRing, RemembersTheLast128) {
  SeenSequenceRing ring;
  // 129 numbers go in, one more than fit, so the oldest, 0, is pushed out.
  for (int s = 0; s <= 128; ++s) ring.Remember(static_cast<uint8_t>(s));
  EXPECT_EQ(ring.Count(), 128);
  EXPECT_FALSE(ring.Contains(0));
  for (int s = 1; s <= 128; ++s) EXPECT_TRUE(ring.Contains(static_cast<uint8_t>(s))) << s;
  EXPECT_FALSE(ring.Contains(200));
  ring.Clear();
  EXPECT_FALSE(ring.Contains(128));
}

TEST(SizeDiscovery, BisectsBetweenTheGoodSizeAndTheFailingProbe) {
  SizeDiscovery d;
  d.StartConnection(false);
  EXPECT_EQ(d.m_packetSize, 128);
  EXPECT_EQ(d.m_goodSize, 64);
  EXPECT_FALSE(d.Finished());
  EXPECT_EQ(d.NextProbeSize(), 1468);
  // The first probe fails on a path of 1000: its padding length is the bound.
  d.m_probeSeq = 3;
  d.ProbeFailed(1468 - 15);
  EXPECT_EQ(d.m_probeSeq, -1);
  EXPECT_EQ(d.m_sizeBound, 1453);
  EXPECT_EQ(d.NextProbeSize(), (64 + 1453) / 2);
  d.ApplyGoodSize(758);
  EXPECT_EQ(d.m_goodSize, 758);
  // A later failure never raises the bound.
  d.ProbeFailed(1500);
  EXPECT_EQ(d.m_sizeBound, 1453);
}

// With no bound the search ends at a good size of 1445. With one, only the gap counts: 23 ends it
// and 24 does not, so 2000 under 2047 goes on although it is past 1445. A bound below the good
// size also ends it.
TEST(SizeDiscovery, EndsWhenCloseEnoughOrLargeEnough) {
  struct Case {
    int good, bound;
    bool finished;
  } cases[] = {
      {64, 0, false},      {1445, 0, true},    {1444, 0, false},    {1000, 1023, true},
      {1000, 1024, false}, {2024, 2047, true}, {2000, 2047, false}, {1200, 1000, true},
  };
  for (const Case& c : cases) {
    SizeDiscovery d;
    d.m_goodSize = c.good;
    d.m_sizeBound = c.bound;
    EXPECT_EQ(d.Finished(), c.finished) << c.good << "/" << c.bound;
  }
}

TEST(SizeDiscovery, ReceivedSizesRaiseGoodSizeAndBound) {
  SizeDiscovery d;
  d.m_goodSize = 500;
  d.m_sizeBound = 600;
  d.ApplyGoodSize(700);  // above the bound: the bound was wrong, try up to twice
  EXPECT_EQ(d.m_goodSize, 700);
  EXPECT_EQ(d.m_sizeBound, 1400);
  // Twice 1800 would be 3600, so the new bound stops at the cap of 2047.
  d.ApplyGoodSize(1800);
  EXPECT_EQ(d.m_sizeBound, 2047);
  d.ApplyGoodSize(100);
  EXPECT_EQ(d.m_goodSize, 1800);
  EXPECT_EQ(d.NextProbeSize(), (1800 + 2047) / 2);
}

TEST(SizeDiscovery, EstimateAndHints) {
  SizeDiscovery d;
  d.NoteReceived(300);
  EXPECT_EQ(d.m_sizeEstimate, 300);
  EXPECT_EQ(d.m_hintsLeft, 5);
  d.m_hintsLeft = 1;
  d.NoteReceived(200);  // smaller: nothing changes
  EXPECT_EQ(d.m_hintsLeft, 1);
  EXPECT_EQ(d.HintByte(), 300 / 8);
  d.NoteReceived(2047);
  EXPECT_EQ(d.HintByte(), 255);
  // Capped at 255 * 8, the largest size the one-byte hint can express; 300 above was kept
  // unrounded.
  EXPECT_EQ(d.m_sizeEstimate, 2040);
}

TEST(SizeDiscovery, HandSetSizeSurvivesANewConnection) {
  SizeDiscovery d;
  d.Fix(512);
  d.NoteReceived(1400);  // a fixed size ignores what arrives
  EXPECT_EQ(d.m_sizeEstimate, 512);
  d.m_probeSeq = 9;
  // A new connection forgets the outstanding probe but keeps the fixed size; only Rediscover below
  // lifts it.
  d.StartConnection(false);
  EXPECT_EQ(d.m_probeSeq, -1);
  EXPECT_EQ(d.m_goodSize, 512);
  EXPECT_TRUE(d.Finished());

  d.Rediscover(true);
  EXPECT_FALSE(d.m_fixedSize);
  EXPECT_EQ(d.m_packetSize, 2400);
  EXPECT_EQ(d.m_goodSize, 1200);
  EXPECT_EQ(d.m_sizeBound, 0);
  EXPECT_EQ(d.m_sizeEstimate, 0);
}

}  // namespace
