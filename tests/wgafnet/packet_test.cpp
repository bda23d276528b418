// Embedded streams: a coded bit count, then the bits raw.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "gk/gkassert.h"
#include "tests/support/capturedlog.h"
#include "tests/support/stdoutcapture.h"
#include "tests/wgafnet/bitref.h"
#include "wgafnet/encbuf.h"
#include "wgafnet/msgbuf.h"

namespace {

using kestest::Perm18;
using kestest::ReadOver;
using kestest::RefBits;

// A finished stream of n bits following a fixed pattern.
void FillBits(EventBuf& eb, int n) {
  // The bits repeat 0, 1, 0. A period of three does not divide eight, so neighbouring bytes differ
  // (0x49, 0x24, 0x92) and a copy shifted by one bit or one byte shows up.
  for (int i = 0; i < n; ++i) eb.PutBit((i * 5 + i / 3) % 2);
  eb.FinishWrite();
}

// The packet's bits are not aligned to bytes, so the copy has to shift them by whatever offset the
// count's code leaves. Eight leading offsets with 41 lengths cover the empty packet, full last
// bytes and partly filled ones.
TEST(EmbeddedStream, EveryLengthAtEveryOffsetReadsBackExactly) {
  for (int offset = 0; offset < 8; ++offset) {
    for (int n = 0; n <= 40; ++n) {
      SCOPED_TRACE(testing::Message() << "offset " << offset << ", " << n << " bits");
      EventBuf inner;
      FillBits(inner, n);
      EventBuf outer;
      for (int i = 0; i < offset; ++i) outer.PutBit(1);
      ASSERT_TRUE(outer.PutPacket(inner, 13));
      outer.PutByte(0xA5, 18);  // what follows must neither leak in nor be lost
      outer.FinishWrite();

      outer.StartRead();
      for (int i = 0; i < offset; ++i) outer.GetBit();
      EventBuf got;
      ASSERT_TRUE(outer.GetPacketInto(got, 13));
      EXPECT_EQ(got.m_len, (n + 7) / 8);
      // m_lastbits is 0 when the last byte is full: 16 bits give a length of 2 and 0, 17 bits give
      // 3 and 1.
      EXPECT_EQ(got.m_lastbits, n % 8);
      EXPECT_EQ(got.BitLength(), n);
      // The stream's own bytes, with the unused bits of its last byte clear.
      EXPECT_EQ(std::vector<uint8_t>(got.m_buf, got.m_buf + got.m_len),
                std::vector<uint8_t>(inner.m_buf, inner.m_buf + inner.m_len));
      uint8_t next;
      ASSERT_TRUE(outer.GetByte(next, 18));
      EXPECT_EQ(next, 0xA5);
      // The marker's code ends the stream, so nothing left unread means that the packet took
      // exactly its n bits.
      EXPECT_FALSE(outer.HasUnreadBits());
    }
  }
}

TEST(EmbeddedStream, TwelveBitsGiveTwoBytesWithFourInTheLast) {
  EventBuf inner;
  FillBits(inner, 12);
  EventBuf outer;
  outer.PutBit(0);
  outer.PutPacket(inner, 12);
  outer.FinishWrite();
  outer.StartRead();
  outer.GetBit();
  // The length of the count's code depends on the context, so the count is read once by itself to
  // learn where the raw bits begin.
  uint16_t count;
  ASSERT_TRUE(outer.GetShort(count, 12));
  // When reading, m_bitpos runs from 7 down to 0, so this is the number of bits already read. The
  // rewind below to byte 0, position 6 is bit 1, just past the leading bit.
  int32_t before = outer.m_ptr * 8 + 7 - outer.m_bitpos;
  outer.m_ptr = 0, outer.m_bitpos = 6;  // back to the count
  EventBuf got;
  ASSERT_TRUE(outer.GetPacketInto(got, 12));
  EXPECT_EQ(got.m_len, 2);
  EXPECT_EQ(got.m_lastbits, 4);
  EXPECT_EQ(outer.m_ptr * 8 + 7 - outer.m_bitpos, before + 12);
}

TEST(EmbeddedStream, GetPacketGivesAHandleReadFromItsStart) {
  EventBuf inner;
  FillBits(inner, 12);
  EventBuf outer;
  outer.PutBit(1);
  outer.PutPacket(inner, 12);
  // A second packet follows directly, so it can only be read if the first read stops at the right
  // bit.
  outer.PutPacket(inner, 12);
  outer.FinishWrite();
  outer.StartRead();
  outer.GetBit();
  uint16_t count;
  outer.GetShort(count, 12);
  int32_t afterCount = outer.m_ptr * 8 + 7 - outer.m_bitpos;
  outer.m_ptr = 0, outer.m_bitpos = 6;

  GKHandle<BufferedEncodeBuffer> got = outer.GetPacket(12);
  ASSERT_TRUE(got);
  EXPECT_EQ(got.Count(), 1);
  EXPECT_EQ(got->m_len, 2);
  EXPECT_EQ(got->m_size, 2);
  EXPECT_EQ(got->m_lastbits, 4);
  // The handle's buffer has its own read position, set to its first bit, whatever the offset in
  // the outer stream was.
  EXPECT_EQ(got->m_ptr, 0);
  EXPECT_EQ(got->m_bitpos, 7);
  EXPECT_EQ(outer.m_ptr * 8 + 7 - outer.m_bitpos, afterCount + 12);
  inner.StartRead();
  for (int i = 0; i < 12; ++i) EXPECT_EQ(got->GetBit(), inner.GetBit()) << i;
  EXPECT_FALSE(got->HasUnreadBits());

  GKHandle<BufferedEncodeBuffer> second = outer.GetPacket(12);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->BitLength(), 12);
  EXPECT_FALSE(outer.HasUnreadBits());
}

TEST(EmbeddedStream, DeclaredSizeBeyondTheStreamIsRefused) {
  RefBits ref;
  // The count is a 16-bit value sent low byte first, each byte through context 18. Its two codes
  // take bytes 0 and 1, which leaves m_ptr at 2 of 4 when the 40 bits, 5 bytes, are asked for.
  ref.Raw(Perm18(40), 8).Raw(Perm18(0), 8).Raw(0xFFFF, 16);  // 40 bits declared, 16 present
  std::vector<uint8_t> bytes = ref.bytes;
  EncodeBuffer eb;
  ReadOver(eb, bytes.data(), static_cast<int32_t>(bytes.size()));
  EventBuf got;
  kestest::CapturedLog log;
  EXPECT_FALSE(eb.GetPacketInto(got, 18));
  EXPECT_EQ(std::exchange(log.text, ""), "encbuf: tried to get a 5-byte packet from a 2/4-byte buffer!\n");
  EXPECT_EQ(got.m_len, 0);

  // At the end of the stream: the other message.
  eb.m_ptr = eb.m_len;
  EXPECT_FALSE(eb.GetPacketInto(got, 18));
  EXPECT_EQ(std::exchange(log.text, ""), "encbuf: m_ptr=m_len=4 - tried to read a packet\n");

  // GetPacket: the message, an empty handle, and nothing left unread.
  eb.StartRead();
  // A nonzero value, so that the reset to 0 checked below can be seen.
  eb.m_lastbits = 3;
  GKHandle<BufferedEncodeBuffer> none = eb.GetPacket(18);
  EXPECT_EQ(std::exchange(log.text, ""), "encbuf: tried to get a 5-byte packet from a 2/4-byte buffer!\n");
  EXPECT_FALSE(none);
  EXPECT_FALSE(eb.HasUnreadBits());
  EXPECT_EQ(eb.m_ptr, 4);
  EXPECT_EQ(eb.m_bitpos, 7);
  EXPECT_EQ(eb.m_lastbits, 0);
  // Asked again at the end: the other message, and the length stays as it is.
  eb.m_lastbits = 3;
  EXPECT_FALSE(eb.GetPacket(18));
  EXPECT_EQ(std::exchange(log.text, ""), "encbuf: m_ptr=m_len=4 - tried to read a packet\n");
  EXPECT_EQ(eb.m_lastbits, 3);
  EXPECT_EQ(eb.BitLength(), 27);
}

// The count is a 16-bit value, so 65535 is the largest it can hold. PutPacket still succeeds, and
// the last five bits are lost with only the printed warning to tell of it.
TEST(EmbeddedStream, MoreThan65535BitsAreCutWithAWarning) {
  EventBuf big;
  FillBits(big, 65540);
  EventBuf outer;
  kestest::StdoutCapture warning;
  ASSERT_TRUE(outer.PutPacket(big, 14));
  EXPECT_EQ(warning.Take(), "Warning!  Truncating 65540-bit packet to 65535 bits!\n");
  outer.FinishWrite();
  outer.StartRead();
  EventBuf got;
  ASSERT_TRUE(outer.GetPacketInto(got, 14));
  EXPECT_EQ(got.BitLength(), 65535);
  EXPECT_EQ(std::memcmp(got.m_buf, big.m_buf, 8191), 0);
  // 65535 is 8191 * 8 + 7, so byte 8191 keeps its top seven bits and the lowest one is cleared.
  EXPECT_EQ(got.m_buf[8191], big.m_buf[8191] & 0xFE);
  EXPECT_FALSE(outer.HasUnreadBits());
}

TEST(EmbeddedStream, ControlReadIntoAFixedDestination) {
  EventBuf inner;
  FillBits(inner, 20);
  EventBuf outer;
  // GetPacketControl takes no context number; its counts are written in context 15.
  outer.PutPacket(inner, 15);
  outer.PutPacket(inner, 15);
  outer.PutPacket(inner, 15);
  outer.FinishWrite();
  outer.StartRead();

  uint8_t roomy[8];
  EncodeBuffer fits(roomy, sizeof roomy);
  ASSERT_TRUE(outer.GetPacketControl(fits));
  EXPECT_EQ(fits.m_len, 3);
  EXPECT_EQ(fits.m_lastbits, 4);
  // 20 bits fill two bytes and half of a third. All three compare equal because the unused low
  // bits are clear on both sides.
  EXPECT_EQ(std::memcmp(roomy, inner.m_buf, 3), 0);

  // Too small: refused without growing (no report), the length cleared.
  int reports = 0;
  auto old = SetAssertHook([&](const char*, unsigned, const char*) { ++reports; });
  uint8_t tiny[2];
  EncodeBuffer small(tiny, sizeof tiny);
  // A stale length, so that the refusal can be seen to clear it. The packet needs 3 bytes and the
  // destination has 2.
  small.m_len = 2;
  EXPECT_FALSE(outer.GetPacketControl(small));
  EXPECT_EQ(small.m_len, 0);
  EXPECT_EQ(small.m_lastbits, 0);
  SetAssertHook(old);
  EXPECT_EQ(reports, 0);

  // Declared beyond the stream: refused silently.
  RefBits ref;
  ref.Code(15, 40).Code(15, 0).Raw(0xFFFF, 16);
  EncodeBuffer cut;
  ReadOver(cut, ref.bytes.data(), static_cast<int32_t>(ref.bytes.size()));
  kestest::CapturedLog log;
  testing::internal::CaptureStdout();
  // 40 bits are declared and 16 follow, as in the refusal above, but here neither the log nor
  // stdout gets a line.
  EXPECT_FALSE(cut.GetPacketControl(fits));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(log.text, "");
}

// 30 bits need 4 bytes and the destination has 3. Unlike GetPacketControl, GetPacketInto raises an
// assert report before it refuses, so a caller with a fixed buffer gets both the report and a
// false result.
TEST(EmbeddedStream, IntoAFixedDestinationThatIsTooSmall) {
  EventBuf inner;
  FillBits(inner, 30);
  EventBuf outer;
  outer.PutPacket(inner, 13);
  outer.FinishWrite();
  outer.StartRead();
  std::vector<std::string> reports;
  auto old = SetAssertHook([&](const char*, unsigned, const char* e) { reports.push_back(e); });
  testing::internal::CaptureStdout();
  uint8_t tiny[3];
  EncodeBuffer small(tiny, sizeof tiny);
  EXPECT_FALSE(outer.GetPacketInto(small, 13));
  testing::internal::GetCapturedStdout();
  SetAssertHook(old);
  EXPECT_EQ(reports, std::vector<std::string>{"0"});
  EXPECT_EQ(small.m_len, 0);
}

}  // namespace
