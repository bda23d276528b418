/*
 * Exercises the bit stream's writing and reading against a reference bit builder, exact cursor
 * positions and its own output read back. A test writes, calls FinishWrite to fix the length and
 * the count of bits in the last byte, then calls StartRead before reading. The cursor is m_ptr
 * with m_bitpos, which counts up from 0 while writing and down from 7 while reading. Failures are
 * tested as closely as successes: a refused value must leave the cursor alone, and a read must
 * stop at the end of the stream.
 */
#include "wgafnet/encbuf.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gk/gkassert.h"
#include "tests/wgafnet/bitref.h"
#include "wgafnet/codingcontext.h"
#include "wgafnet/msgbuf.h"

namespace {

using kestest::ExpectStream;
using kestest::Perm18;
using kestest::ReadOver;
using kestest::RefBits;

// Collects broken-invariant reports for the life of the object.
struct AssertCounter {
  std::vector<std::string> exprs;
  GKAssertHook old;
  AssertCounter() {
    // The hook captures this, so the object must stay in place until its destructor puts the
    // earlier hook back.
    old = SetAssertHook([this](const char*, unsigned, const char* e) { exprs.push_back(e); });
  }
  ~AssertCounter() { SetAssertHook(old); }
};

// Runs a put with the report's printout captured.
bool Quietly(const std::function<bool(EncodeBuffer&)>& put, EncodeBuffer& eb) {
  testing::internal::CaptureStdout();
  bool ok = put(eb);
  testing::internal::GetCapturedStdout();
  return ok;
}

// A finished stream of the given bytes over exactly that much heap memory, so
// that any read beyond it is caught by the address sanitizer.
struct ExactStream {
  std::unique_ptr<uint8_t[]> bytes;
  EncodeBuffer eb;
  // An empty stream still gets one byte of heap, since 0 + !0 is 1, though its length is 0. A
  // lastbits of 0 means that the last byte is full.
  ExactStream(const std::vector<uint8_t>& data, int32_t lastbits = 0) : bytes(new uint8_t[data.size() + !data.size()]) {
    if (!data.empty()) std::memcpy(bytes.get(), data.data(), data.size());
    eb.m_buf = bytes.get();
    eb.m_size = eb.m_len = static_cast<int32_t>(data.size());
    eb.m_lastbits = lastbits;
    eb.StartRead();
  }
};

TEST(EncodeBuffer, ByteLayoutOfEveryValueKind) {
  uint8_t src2[] = {0xAB, 0xCD};
  EncodeBuffer two;
  ReadOver(two, src2, 2);
  uint8_t src12[] = {0xAB, 0xC0};
  EncodeBuffer twelve;
  // Two bytes with 4 bits used in the last: 12 bits, 0xABC. The embedded stream case expects that
  // count first, low byte then high byte, ahead of the bits.
  ReadOver(twelve, src12, 2, 4);
  // Float exponents are expected in context 17 and what follows them in context 18. For -1.5f,
  // 0xBFC00000, the exponent is 0x7F and the sign with the 23 mantissa bits is 0xC00000, sent high
  // byte first, unlike shorts and ints.
  auto f17 = [](RefBits& r, uint8_t e) -> RefBits& { return r.Code(17, e); };

  // Directions go out as magnitudes, then one sign bit per component, with one magnitude left out.
  // The unit vector (-1, 0, 0) gives 255 and 0, then signs 100. The vector (0, 0, -2) first gives
  // its length 2.0 as exponent 0x80 and mantissa 0, then magnitudes 0 and 0 and signs 001. The
  // quaternion gives three magnitudes of 31 and four signs, 0100 for its negative second
  // component.
  struct Case {
    const char* name;
    std::function<bool(EncodeBuffer&)> put;
    // Truncated floats keep the top mantissa bits. Signed in 8 bits leaves 7 for the mantissa, so
    // 1.5f gives 0x40; unsigned 5.0f is 1.25 * 4, which gives exponent 0x81 and the 16 bits
    // 0x4000.
    std::function<void(RefBits&)> expect;
  } cases[] = {
      {"bits", [](EncodeBuffer& e) { return e.PutBit(1) && e.PutBit(0) && e.PutBit(7); },
       [](RefBits& r) { r.Raw(0b101, 3); }},
      {"byte, low 8 bits", [](EncodeBuffer& e) { return e.PutByte(0x100, 18); }, [](RefBits& r) { r.Raw(0xF1, 8); }},
      {"byte after a bit", [](EncodeBuffer& e) { return e.PutBit(1) && e.PutByte(0, 18); },
       [](RefBits& r) { r.Raw(1, 1).Raw(0xF1, 8); }},
      {"short, low byte first", [](EncodeBuffer& e) { return e.PutShort(0x10201, 18); },
       [](RefBits& r) { r.Raw(Perm18(1), 8).Raw(Perm18(2), 8); }},
      {"int, lowest byte first", [](EncodeBuffer& e) { return e.PutBit(1) && e.PutInt(0x04030201, 18); },
       [](RefBits& r) { r.Raw(1, 1).Raw(Perm18(1), 8).Raw(Perm18(2), 8).Raw(Perm18(3), 8).Raw(Perm18(4), 8); }},
      {"float: exponent, then sign and mantissa in the next context",
       [](EncodeBuffer& e) { return e.PutFloat(-1.5f, 17); },
       [&](RefBits& r) { f17(r, 0x7F).Raw(Perm18(0xC0), 8).Raw(Perm18(0), 8).Raw(Perm18(0), 8); }},
      {"string with its NUL", [](EncodeBuffer& e) { return e.PutString("ab", 5); },
       [](RefBits& r) { r.Code(5, 'a').Code(5, 'b').Code(5, 0); }},
      {"null string", [](EncodeBuffer& e) { return e.PutString(nullptr, 5); },
       [](RefBits& r) {
         for (const char* p = "(null)";; ++p) {
           r.Code(5, static_cast<uint8_t>(*p));
           // Tested after coding, so the NUL goes out too, just as for an ordinary string.
           if (!*p) break;
         }
       }},
      {"raw bits from an offset", [&](EncodeBuffer& e) { return e.PutBit(1) && e.PutBits(two, 4, 9); },
       [](RefBits& r) { r.Raw(1, 1).Raw(0b101111001, 9); }},
      {"embedded stream", [&](EncodeBuffer& e) { return e.PutPacket(twelve, 18); },
       [](RefBits& r) { r.Raw(Perm18(12), 8).Raw(Perm18(0), 8).Raw(0xABC, 12); }},
      {"truncated float, signed, 8 bits", [](EncodeBuffer& e) { return e.PutTruncatedFloat(1.5f, 17, 8, true); },
       [&](RefBits& r) { f17(r, 0x7F).Raw(Perm18(0x40), 8); }},
      {"truncated float, unsigned, 16 bits", [](EncodeBuffer& e) { return e.PutTruncatedFloat(5.0f, 17, 16, false); },
       [&](RefBits& r) { f17(r, 0x81).Raw(Perm18(0x40), 8).Raw(Perm18(0), 8); }},
      {"unit vector", [](EncodeBuffer& e) { return e.PutUnitVector(-1, 0, 0, 18, 8); },
       [](RefBits& r) { r.Raw(Perm18(255), 8).Raw(Perm18(0), 8).Raw(0b100, 3); }},
      {"vector", [](EncodeBuffer& e) { return e.PutVector(0, 0, -2, 17, 18, 8, 8); },
       [&](RefBits& r) { f17(r, 0x80).Raw(Perm18(0), 8).Raw(Perm18(0), 8).Raw(Perm18(0), 8).Raw(0b001, 3); }},
      {"zero vector: no direction", [](EncodeBuffer& e) { return e.PutVector(0, 0, 0, 17, 18, 8, 8); },
       [&](RefBits& r) { f17(r, 0).Raw(Perm18(0), 8); }},
      {"quaternion", [](EncodeBuffer& e) { return e.PutQuaternion(0.5f, -0.5f, 0.5f, 0.5f, 18, 7); },
       [](RefBits& r) { r.Raw(Perm18(31), 8).Raw(Perm18(31), 8).Raw(Perm18(31), 8).Raw(0b0100, 4); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint8_t storage[64];
    std::memset(storage, 0xEE, sizeof storage);  // the writer must not rely on zeroed storage
    EncodeBuffer eb(storage, sizeof storage);
    ASSERT_TRUE(c.put(eb));
    eb.FinishWrite();
    RefBits ref;
    c.expect(ref);
    ExpectStream(eb, ref);
  }
}

TEST(EncodeBuffer, EveryByteInEveryContextAtEveryBitOffset) {
  for (int ctx = 0; ctx < kCodingContextCount; ++ctx) {
    for (int offset = 0; offset < 8; ++offset) {
      SCOPED_TRACE(testing::Message() << "context " << ctx << " offset " << offset);
      EventBuf eb;
      for (int i = 0; i < offset; ++i) eb.PutBit(i & 1);
      // 73 is odd, so b * 73 modulo 256 takes each byte value once, in mixed order. The argument
      // runs past 255, and only its low 8 bits may count.
      for (int b = 0; b < 256; ++b) ASSERT_TRUE(eb.PutByte(static_cast<uint32_t>(b * 73 + ctx), ctx));
      eb.FinishWrite();
      eb.StartRead();
      for (int i = 0; i < offset; ++i) ASSERT_EQ(eb.GetBit(), i & 1);
      for (int b = 0; b < 256; ++b) {
        uint8_t got;
        ASSERT_TRUE(eb.GetByte(got, ctx));
        ASSERT_EQ(got, static_cast<uint8_t>(b * 73 + ctx));
      }
      EXPECT_FALSE(eb.HasUnreadBits());
    }
  }
}

TEST(EncodeBuffer, LongestCodeAtBitSevenSpansFourBytesAndClearsTheFifth) {
  const CodingContext& text = g_coding_contexts[5];
  int longest = -1;
  for (int b = 0; b < 256 && longest < 0; ++b)
    if (text.length[b] == 23) longest = b;
  ASSERT_GE(longest, 0);
  uint8_t storage[16];
  std::memset(storage, 0xFF, sizeof storage);
  EncodeBuffer eb(storage, sizeof storage);
  for (int i = 0; i < 7; ++i) eb.PutBit(1);
  ASSERT_TRUE(eb.PutByte(static_cast<uint32_t>(longest), 5));
  // 7 + 23 = 30 bits: three full bytes and 6 bits of the fourth. The storage began as all ones, so
  // the 0 in the fifth byte shows that the writer cleared it ahead of use.
  EXPECT_EQ(eb.m_ptr, 3);
  EXPECT_EQ(eb.m_bitpos, 6);
  EXPECT_EQ(storage[4], 0);
  eb.FinishWrite();
  eb.StartRead();
  for (int i = 0; i < 7; ++i) EXPECT_EQ(eb.GetBit(), 1);
  uint8_t got;
  ASSERT_TRUE(eb.GetByte(got, 5));
  EXPECT_EQ(got, longest);
}

TEST(EncodeBuffer, FinishWriteStartReadAndLengths) {
  struct Case {
    int bits;
    // 21 bits fill two bytes and 5 bits of a third, so len is 3 and lastbits 5. A full last byte
    // is recorded as 0, as with 8 bits.
    int32_t len, lastbits;
  } cases[] = {{0, 0, 0}, {1, 1, 1}, {8, 1, 0}, {9, 2, 1}, {21, 3, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits");
    uint8_t storage[8];
    EncodeBuffer eb(storage, sizeof storage);
    for (int i = 0; i < c.bits; ++i) eb.PutBit(1);
    eb.FinishWrite();
    EXPECT_EQ(eb.m_len, c.len);
    EXPECT_EQ(eb.m_lastbits, c.lastbits);
    EXPECT_EQ(eb.m_ptr, 0);
    EXPECT_EQ(eb.BitLength(), c.bits);
    eb.StartRead();
    EXPECT_EQ(eb.m_bitpos, 7);
    for (int i = 0; i < c.bits; ++i) {
      EXPECT_TRUE(eb.HasUnreadBits());
      EXPECT_EQ(eb.GetBit(), 1);
    }
    EXPECT_FALSE(eb.HasUnreadBits());
  }
}

TEST(EncodeBuffer, ReadingAnEmptyOrExhaustedStream) {
  ExactStream empty({});
  // At the end a bit reads as 0 and the cursor stays put, so the answer alone does not tell the
  // end from a real 0; HasUnreadBits does.
  EXPECT_EQ(empty.eb.GetBit(), 0);
  EXPECT_EQ(empty.eb.m_ptr, 0);
  EXPECT_EQ(empty.eb.m_bitpos, 7);
  uint8_t b = 9;
  EXPECT_FALSE(empty.eb.GetByte(b, 0));
  EXPECT_EQ(b, 0);
  EXPECT_EQ(empty.eb.GetFloat(20), 0.0f);
  char text[4] = "xyz";
  EXPECT_EQ(empty.eb.GetString(text, 4, 5), 0);
  EXPECT_STREQ(text, "");
  char* alloc = empty.eb.GetStringAlloc(5);
  EXPECT_STREQ(alloc, "");
  std::free(alloc);

  // A short whose second byte is missing keeps the first.
  ExactStream one({Perm18(0x34)});
  uint16_t s = 0;
  EXPECT_FALSE(one.eb.GetShort(s, 18));
  EXPECT_EQ(s, 0x34);
  EXPECT_FALSE(one.eb.HasUnreadBits());

  // A code cut off by the end of the stream fails at the end, without reading past it.
  const CodingContext& text5 = g_coding_contexts[5];
  int longest = 0;
  while (text5.length[longest] != 23) ++longest;
  RefBits ref;
  ref.Code(5, static_cast<uint8_t>(longest));
  // 23 bits take three bytes; dropping one leaves 16 bits, too few to reach the leaf.
  ref.bytes.pop_back();
  ExactStream cut(ref.bytes);
  EXPECT_FALSE(cut.eb.GetByte(b, 5));
  EXPECT_EQ(cut.eb.m_ptr, cut.eb.m_len);
  EXPECT_FALSE(cut.eb.GetByte(b, 5));
}

TEST(EncodeBuffer, GetStringCutsMeasuresAndStaysInBounds) {
  EventBuf eb;
  eb.PutString("hello", 5);
  eb.PutByte(77, 18);
  eb.FinishWrite();

  char four[4];
  eb.StartRead();
  // The result is the full string length, not the count stored: 4 bytes hold "hel" and a NUL, and
  // the answer is still 5.
  EXPECT_EQ(eb.GetString(four, 4, 5), 5);
  EXPECT_STREQ(four, "hel");
  uint8_t after;
  ASSERT_TRUE(eb.GetByte(after, 18));  // the read position is after the string's NUL
  EXPECT_EQ(after, 77);

  struct Case {
    bool null;
    // With no buffer or a size of 0 or less the string is only measured and skipped; a size of 1
    // stores just the NUL.
    int32_t size;
  } cases[] = {{true, 0}, {true, 10}, {false, 0}, {false, -3}, {false, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.size << (c.null ? " null" : ""));
    char guard[3] = {'#', '#', '#'};
    eb.StartRead();
    // The buffer starts at guard[1], so a stray write on either side would replace a '#'.
    EXPECT_EQ(eb.GetString(c.null ? nullptr : guard + 1, c.size, 5), 5);
    EXPECT_EQ(guard[0], '#');
    EXPECT_EQ(guard[2], '#');
    EXPECT_EQ(guard[1], c.size == 1 ? '\0' : '#');
  }

  eb.StartRead();
  char* whole = eb.GetStringAlloc(5);
  EXPECT_STREQ(whole, "hello");
  std::free(whole);
  ASSERT_TRUE(eb.GetByte(after, 18));
  EXPECT_EQ(after, 77);

  // A string the stream ends inside: the bytes decoded before the end.
  EventBuf open;
  for (const char* p = "abc"; *p; ++p) open.PutByte(static_cast<uint8_t>(*p), 18);
  open.FinishWrite();
  open.StartRead();
  char got[8];
  EXPECT_EQ(open.GetString(got, 8, 18), 3);
  EXPECT_STREQ(got, "abc");
}

TEST(EncodeBuffer, FixedBufferRefusesAWholeValueThatDoesNotFit) {
  struct Case {
    const char* name;
    std::function<bool(EncodeBuffer&)> put;
  };
  // 64 bytes against 12 of storage: the bits and packet cases are refused at the first try.
  uint8_t srcBytes[64] = {0x5A};
  EncodeBuffer big;
  ReadOver(big, srcBytes, sizeof srcBytes);
  Case cases[] = {
      {"byte", [](EncodeBuffer& e) { return e.PutByte(1, 18); }},
      {"bit", [](EncodeBuffer& e) { return e.PutBit(1); }},
      {"int", [](EncodeBuffer& e) { return e.PutInt(0xFFFFFFFF, 18); }},
      {"float", [](EncodeBuffer& e) { return e.PutFloat(3.0f, 22); }},
      {"string", [](EncodeBuffer& e) { return e.PutString("a long text", 5); }},
      {"bits", [&](EncodeBuffer& e) { return e.PutBits(big, 0, 0); }},
      {"packet", [&](EncodeBuffer& e) { return e.PutPacket(big, 12); }},
      {"quaternion", [](EncodeBuffer& e) { return e.PutQuaternion(0, 0, 0, 1, 18, 7); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AssertCounter reports;
    uint8_t storage[12];
    EncodeBuffer eb(storage, sizeof storage);
    int written = 0;
    bool refused = false;
    // Even single bits fill 12 bytes in 96 puts, so 200 passes are enough to meet a refusal.
    for (int i = 0; i < 200 && !refused; ++i) {  // bounded: each success takes room
      uint8_t before[sizeof storage];
      std::memcpy(before, storage, sizeof storage);
      int32_t ptr = eb.m_ptr, bitpos = eb.m_bitpos;
      if (Quietly(c.put, eb)) {
        ++written;
        continue;
      }
      refused = true;
      // A value made of several codes, such as the string, must leave the cursor where it began,
      // not after the codes that fitted. Bytes beyond the current one may be altered, which is why
      // the comparison stops at ptr + 1.
      EXPECT_EQ(eb.m_ptr, ptr);
      EXPECT_EQ(eb.m_bitpos, bitpos);
      // The stream so far, up to and with the byte being filled, is as it was.
      EXPECT_EQ(std::memcmp(before, storage, static_cast<size_t>(ptr) + 1), 0);
    }
    EXPECT_TRUE(refused);
    ASSERT_FALSE(reports.exprs.empty());
    EXPECT_EQ(reports.exprs.front(), "0");
    // What was written before the refusal reads back.
    if (std::string(c.name) == "byte") {
      eb.FinishWrite();
      eb.StartRead();
      uint8_t b;
      for (int i = 0; i < written; ++i) ASSERT_TRUE(eb.GetByte(b, 18)) << i;
      EXPECT_FALSE(eb.HasUnreadBits());
    }
  }
}

TEST(EncodeBuffer, ContextOutsideTheTableFailsWithoutWriting) {
  uint8_t storage[32];
  EncodeBuffer eb(storage, sizeof storage);
  EXPECT_FALSE(eb.PutByte(1, 31));
  EXPECT_FALSE(eb.PutByte(1, -1));
  // Context 30 exists, so the exponent alone could be written; the put must fail before that.
  EXPECT_FALSE(eb.PutFloat(1.0f, 30));  // its mantissa would need context 31
  EXPECT_FALSE(eb.PutTruncatedFloat(1.0f, 30, 8, true));
  EXPECT_FALSE(eb.PutString("x", 99));
  EXPECT_EQ(eb.m_ptr, 0);
  EXPECT_EQ(eb.m_bitpos, 0);
  EXPECT_TRUE(eb.PutByte(5, 18));
  eb.FinishWrite();
  eb.StartRead();
  uint8_t b;
  // A bad context fails without moving the cursor, so the next read still finds the 5.
  EXPECT_FALSE(eb.GetByte(b, 40));
  EXPECT_EQ(eb.m_bitpos, 7);
  EXPECT_TRUE(eb.GetByte(b, 18));
  EXPECT_EQ(b, 5);
}

TEST(EncodeBuffer, PutBitsWholeSourceSliceAndRefusals) {
  EventBuf src;
  // Sets every third bit, starting with the first; 37 bits leave the last byte partly used.
  for (int i = 0; i < 37; ++i) src.PutBit((i * 7) % 3 == 0);
  src.FinishWrite();

  EventBuf all;
  all.PutBit(1);
  // Offset 0 with count 0 means the whole source, while count 0 at offset 5 below copies nothing
  // and still succeeds.
  ASSERT_TRUE(all.PutBits(src, 0, 0));
  all.FinishWrite();
  EXPECT_EQ(all.BitLength(), 38);
  all.StartRead();
  EXPECT_EQ(all.GetBit(), 1);
  for (int i = 0; i < 37; ++i) EXPECT_EQ(all.GetBit(), (i * 7) % 3 == 0 ? 1 : 0) << i;

  EventBuf dst;
  EXPECT_TRUE(dst.PutBits(src, 5, 0));    // nothing to copy
  EXPECT_FALSE(dst.PutBits(src, 30, 8));  // beyond the source's bits
  EXPECT_FALSE(dst.PutBits(src, -1, 4));
  EXPECT_EQ(dst.m_ptr, 0);

  // A stream appended to itself copies what it held.
  EventBuf self;
  self.PutByte(9, 18);
  self.FinishWrite();
  // FinishWrite moved the cursor to 0; this puts it after the byte already held, so the copy is
  // appended instead of overwriting its source.
  self.m_ptr = 1;
  ASSERT_TRUE(self.PutBits(self, 0, 0));
  self.FinishWrite();
  EXPECT_EQ(self.m_len, 2);
  EXPECT_EQ(self.m_buf[1], self.m_buf[0]);
}

}  // namespace
