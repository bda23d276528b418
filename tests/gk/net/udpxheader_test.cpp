// Compiled on its own: its helpers share names with other tests of the folder.
#include "gk/net/udpxheader.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// One header and the exact bytes it must become. The flag byte comes first: its low three bits
// count the acks, 0x08 marks a clock, 0x10 a sequence and 0x20 a size hint. The type byte follows,
// then whichever fields are present, in the order sequence, acks, clock (low byte first), hint.
struct HeaderCase {
  const char* name;
  TransportHeader header;
  Bytes wire;
};

// A negative seq or hint means the field is absent, which leaves 0 free as a real value; the
// "everything" case uses sequence 0. Nothing here bounds acks, so a case must not pass more than
// seven, the most that three bits can count.
TransportHeader Make(uint8_t type, int seq, Bytes acks, bool clock, uint32_t clockValue, int hint) {
  TransportHeader h;
  h.type = type;
  h.hasSequence = seq >= 0;
  h.sequence = static_cast<uint8_t>(seq >= 0 ? seq : 0);
  h.ackCount = static_cast<uint8_t>(acks.size());
  for (size_t i = 0; i < acks.size(); ++i) h.acks[i] = acks[i];
  h.hasClock = clock;
  // Zero without a clock, because the read-back check compares this value even when the flag is
  // clear.
  h.clock = clock ? clockValue : 0;
  h.hasSizeHint = hint >= 0;
  h.sizeHint = static_cast<uint8_t>(hint >= 0 ? hint : 0);
  return h;
}

TEST(TransportHeader, EncodesEachCombinationAndReadsItBack) {
  const HeaderCase cases[] = {
      {"bare keep-alive", Make(PKT_DATA, -1, {}, false, 0, -1), {0x00, 0x05}},
      {"sequenced", Make(PKT_DATA, 7, {}, false, 0, -1), {0x10, 0x05, 0x07}},
      {"highest sequence", Make(PKT_CLOSE, 254, {}, false, 0, -1), {0x10, 0x0F, 0xFE}},
      {"acks only", Make(PKT_ACK, -1, {9, 3, 200}, false, 0, -1), {0x03, 0xFB, 9, 3, 200}},
      {"clock only", Make(PKT_DATA, -1, {}, true, 0x11223344, -1), {0x08, 0x05, 0x44, 0x33, 0x22, 0x11}},
      {"hint only", Make(PKT_ACK, -1, {}, false, 0, 183), {0x20, 0xFB, 183}},
      {"seven acks keep bit 3 clear",
       Make(PKT_ACK, -1, {1, 2, 3, 4, 5, 6, 7}, false, 0, -1),
       {0x07, 0xFB, 1, 2, 3, 4, 5, 6, 7}},
      {"everything",
       Make(PKT_MTU_PROBE, 0, {10, 11, 12, 13, 14, 15, 16}, true, 0xFFFFFFFE, 255),
       {0x3F, 0xFA, 0, 10, 11, 12, 13, 14, 15, 16, 0xFE, 0xFF, 0xFF, 0xFF, 255}},
      {"seq and one ack", Make(PKT_HELLO_CONFIRM, 1, {0}, false, 0, -1), {0x11, 0xFF, 1, 0}},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    uint8_t out[kMaxHeaderLength + 4] = {};
    int n = EncodeTransportHeader(c.header, out);
    EXPECT_EQ(Bytes(out, out + n), c.wire);

    Bytes datagram = c.wire;
    datagram.push_back(0xAB);  // one payload byte after the header
    TransportHeader back;
    // The result must be n although the datagram is one byte longer: it is the header's length, so
    // the offset of the payload.
    ASSERT_EQ(DecodeTransportHeader(datagram.data(), static_cast<int>(datagram.size()), &back), n);
    EXPECT_EQ(back.type, c.header.type);
    EXPECT_EQ(back.hasSequence, c.header.hasSequence);
    if (back.hasSequence) {
      EXPECT_EQ(back.sequence, c.header.sequence);
    }
    // Fatal on a mismatch, since the loop below indexes both ack arrays by this count.
    ASSERT_EQ(back.ackCount, c.header.ackCount);
    for (int i = 0; i < back.ackCount; ++i) EXPECT_EQ(back.acks[i], c.header.acks[i]);
    EXPECT_EQ(back.hasClock, c.header.hasClock);
    EXPECT_EQ(back.clock, c.header.clock);
    EXPECT_EQ(back.hasSizeHint, c.header.hasSizeHint);
    if (back.hasSizeHint) {
      EXPECT_EQ(back.sizeHint, c.header.sizeHint);
    }
  }
}

TEST(TransportHeader, RejectsDatagramsShorterThanTheirHeader) {
  const Bytes cases[] = {
      {},
      {0x00},
      {0x10, 0x05},                 // sequence announced, missing
      {0x17, 0xFB, 1, 2, 3, 4, 5},  // sequence and seven acks, only five bytes follow
      {0x08, 0x05, 1, 2, 3},        // clock cut short
      {0x20, 0xFB},                 // hint missing
  };
  for (const Bytes& d : cases) {
    TransportHeader h;
    // data() of the empty case may be null, so the length has to be tested before the flag byte is
    // read.
    EXPECT_EQ(DecodeTransportHeader(d.data(), static_cast<int>(d.size()), &h), -1) << d.size() << " bytes";
  }
  // Exactly as long as the header is fine: an empty payload.
  Bytes exact = {0x3F, 0xFA, 0, 1, 2, 3, 4, 5, 6, 7, 0, 0, 0, 0, 9};
  TransportHeader h;
  // 2 fixed bytes + 1 sequence + 7 acks + 4 clock + 1 hint = 15, the longest header.
  EXPECT_EQ(DecodeTransportHeader(exact.data(), static_cast<int>(exact.size()), &h), kMaxHeaderLength);
}

}  // namespace
