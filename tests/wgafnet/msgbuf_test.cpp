/*
 * Checks how the coded bit buffers hold their storage: an EventBuf doubles its bytes as it fills
 * and copies them deeply, while a BufferedEncodeBuffer keeps the size it was made with. A round
 * trip puts values, calls FinishWrite, calls StartRead to go back to the first bit, then gets the
 * values with the context numbers the puts used. The fixed-size test also swaps the assert hook
 * and has to put the old one back.
 */
#include "wgafnet/msgbuf.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "gk/gkassert.h"

namespace {

TEST(EventBuf, StartsEmptyWith32Bytes) {
  EventBuf eb;
  EXPECT_EQ(eb.m_size, 32);
  EXPECT_EQ(eb.m_len, 0);
  EXPECT_EQ(eb.m_lastbits, 0);
  EXPECT_EQ(eb.m_ptr, 0);
  EXPECT_EQ(eb.m_bitpos, 0);
  EXPECT_EQ(eb.m_buf[0], 0);
}

TEST(EventBuf, GrowsWhenTheWritePositionReachesByte27) {
  EventBuf eb;
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(eb.m_ptr, i);
    ASSERT_TRUE(eb.PutByte(static_cast<uint32_t>(i), 18));  // 8-bit codes
    // The room test wants m_ptr + 5 below the size. Byte 26 gives 31 and passes; byte 27 gives 32
    // and doubles the storage. The last byte gives 39 + 5 = 44, so 64 is enough to the end.
    EXPECT_EQ(eb.m_size, i < 27 ? 32 : 64) << "after byte " << i;
  }
  eb.FinishWrite();
  eb.StartRead();
  for (int i = 0; i < 40; ++i) {
    uint8_t b;
    ASSERT_TRUE(eb.GetByte(b, 18));
    EXPECT_EQ(b, i);
  }
}

TEST(EventBuf, GrowDoublesUntilLargeEnough) {
  struct Case {
    // Grow doubles the starting 32 at least once, so a need of 0 still gives 64. A need of 65
    // passes 64 and takes 128.
    int32_t need, size;
  } cases[] = {{0, 64}, {33, 64}, {64, 64}, {65, 128}, {100, 128}, {1000, 1024}};
  for (const Case& c : cases) {
    EventBuf eb;
    eb.PutString("kept", 5);
    eb.Grow(c.need);
    EXPECT_EQ(eb.m_size, c.size) << c.need;
    eb.FinishWrite();
    eb.StartRead();
    char text[8];
    EXPECT_EQ(eb.GetString(text, 8, 5), 4);
    EXPECT_STREQ(text, "kept");
  }
}

TEST(EventBuf, CopiesAreDeepAndKeepTheReadPosition) {
  EventBuf a;
  a.m_id = 4711;
  a.m_kind = 3;
  for (int i = 0; i < 50; ++i) a.PutByte(static_cast<uint32_t>(i), 7);
  a.FinishWrite();
  a.StartRead();
  uint8_t b;
  for (int i = 0; i < 10; ++i) a.GetByte(b, 7);

  EventBuf copy(a);
  EventBuf assigned;
  assigned = a;
  // Both were taken after ten reads, so each gives 10 next and then stands at 11, while the source
  // stays at 10.
  for (EventBuf* c : {&copy, &assigned}) {
    EXPECT_NE(c->m_buf, a.m_buf);
    EXPECT_EQ(c->m_size, a.m_size);
    EXPECT_EQ(c->m_len, a.m_len);
    EXPECT_EQ(c->m_lastbits, a.m_lastbits);
    EXPECT_EQ(c->m_id, 4711);
    EXPECT_EQ(c->m_kind, 3);
    ASSERT_TRUE(c->GetByte(b, 7));
    EXPECT_EQ(b, 10);  // continues where the source stood
  }
  // Writing to one leaves the other alone.
  copy.StartWrite();
  copy.PutInt(0xFFFFFFFF, 18);
  ASSERT_TRUE(a.GetByte(b, 7));
  EXPECT_EQ(b, 10);

  EventBuf moved(std::move(assigned));
  EXPECT_EQ(assigned.m_buf, nullptr);
  EXPECT_EQ(assigned.m_size, 0);
  ASSERT_TRUE(moved.GetByte(b, 7));
  EXPECT_EQ(b, 11);
  // A moved-from buffer takes storage again when written to.
  assigned.PutString("again", 5);
  assigned.FinishWrite();
  assigned.StartRead();
  char text[8];
  EXPECT_EQ(assigned.GetString(text, 8, 5), 5);
  EXPECT_EQ(assigned.m_size, 32);
}

TEST(BufferedEncodeBuffer, FixedSizeCannotGrow) {
  std::vector<std::string> reports;
  // The hook writes into a local vector by reference, so the old hook must be back before this
  // test returns.
  auto old = SetAssertHook([&](const char*, unsigned, const char* e) { reports.push_back(e); });
  testing::internal::CaptureStdout();
  {
    BufferedEncodeBuffer eb(8);
    EXPECT_EQ(eb.m_size, 8);
    EXPECT_EQ(eb.m_len, 0);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(eb.m_buf[i], 0);
    EXPECT_TRUE(eb.PutByte(1, 18));  // room test: 0 + 5 < 8
    EXPECT_TRUE(eb.PutByte(2, 18));  // 1 + 5 < 8
    EXPECT_TRUE(eb.PutByte(3, 18));  // 2 + 5 < 8
    EXPECT_TRUE(reports.empty());
    // Five bytes from byte 3 end at index 7, the last one here; from byte 4 they would reach index
    // 8.
    EXPECT_TRUE(eb.PutByte(4, 18));  // 3 + 5 reaches 8: reported, yet it fits
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_FALSE(eb.PutByte(5, 18));  // would write past the end: refused
    EXPECT_EQ(reports.size(), 2u);
    EXPECT_EQ(eb.m_ptr, 4);
  }
  testing::internal::GetCapturedStdout();
  SetAssertHook(old);
  EXPECT_EQ(reports, (std::vector<std::string>{"0", "0"}));
}

TEST(BufferedEncodeBuffer, CreatedInAHandleReadsFromItsFirstBit) {
  GKHandle<BufferedEncodeBuffer> h = CreateBufferedEncodeBuffer(3);
  ASSERT_TRUE(h);
  EXPECT_EQ(h.Count(), 1);
  EXPECT_EQ(h->m_size, 3);
  EXPECT_EQ(h->m_len, 3);
  EXPECT_EQ(h->m_lastbits, 0);
  h->m_buf[0] = 0xF1;  // byte 0 in context 18
  // Bits are read from the top of a byte down, so 0x80 gives a 1 first.
  h->m_buf[1] = 0x80;
  uint8_t b = 9;
  ASSERT_TRUE(h->GetByte(b, 18));
  EXPECT_EQ(b, 0);
  EXPECT_EQ(h->GetBit(), 1);
  EXPECT_TRUE(h->HasUnreadBits());

  GKHandle<BufferedEncodeBuffer> other = h;
  EXPECT_EQ(h.Count(), 2);
  EXPECT_EQ(other.Get(), h.Get());
  h.Release();
  EXPECT_EQ(other.Count(), 1);
  EXPECT_EQ(other->m_buf[0], 0xF1);

  GKHandle<BufferedEncodeBuffer> empty = CreateBufferedEncodeBuffer(0);
  EXPECT_EQ(empty->BitLength(), 0);
  EXPECT_FALSE(empty->HasUnreadBits());
  // A read at the end gives 0 rather than failing, so callers need HasUnreadBits to tell it from a
  // real 0.
  EXPECT_EQ(empty->GetBit(), 0);
}

}  // namespace
