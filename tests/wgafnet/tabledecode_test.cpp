// Decoding through the lookup tables must agree with walking the code trees
// one bit at a time: for every byte value of every context, at every bit
// offset, with the stream going on after the code, ending right after it, and
// cut short inside it. Writing through the batched writers must leave the
// same bytes as a run of single PutByte and PutBit calls.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/wgafnet/bitref.h"
#include "wgafnet/codingcontext.h"
#include "wgafnet/encbuf.h"
#include "wgafnet/fieldcoder.h"

namespace {

struct Walked {
  bool ok;
  uint8_t value;
  int32_t ptr;
  int32_t bitpos;
};

// The decoder as the format defines it: node 510, one bit per step, failing when a step
// finds the position at or past the end.
Walked TreeWalk(const CodingContext& c, const std::vector<uint8_t>& bytes, int32_t len, int32_t ptr, int32_t bitpos) {
  if (ptr >= len) return {false, 0, ptr, bitpos};
  unsigned node = kCodingTreeRoot;
  while (node >= 256) {
    if (ptr >= len) return {false, 0, ptr, bitpos};
    node = c.tree[node - 256][(bytes[ptr] >> bitpos) & 1];
    if (--bitpos < 0) {
      bitpos = 7;
      ++ptr;
    }
  }
  return {true, static_cast<uint8_t>(node), ptr, bitpos};
}

TEST(TableDecode, AgreesWithTheTreeWalkForEveryCodeOffsetAndEnding) {
  const uint32_t seed = 20240611;
  std::mt19937 rng(seed);
  for (int ctx = 0; ctx < kCodingContextCount; ++ctx) {
    const CodingContext& c = g_coding_contexts[ctx];
    for (int value = 0; value < 256; ++value) {
      for (int offset = 0; offset < 8; ++offset) {
        kestest::RefBits ref;
        ref.Raw(rng(), offset).Code(ctx, static_cast<uint8_t>(value));
        const int32_t codeEnd = ref.bits;
        ref.Raw(rng(), 32).Raw(rng(), 16);  // what follows the code
        std::vector<uint8_t> bytes = ref.bytes;
        // Long stream, the code's last byte as the last one, and every cut inside the code.
        std::vector<int32_t> lengths = {static_cast<int32_t>(bytes.size()), (codeEnd + 7) / 8};
        for (int32_t cut = offset / 8 + 1; cut < (codeEnd + 7) / 8; ++cut) lengths.push_back(cut);
        for (int32_t len : lengths) {
          EncodeBuffer eb;
          kestest::ReadOver(eb, bytes.data(), len);
          eb.m_ptr = offset / 8;
          eb.m_bitpos = 7 - offset % 8;
          const Walked want = TreeWalk(c, bytes, len, eb.m_ptr, eb.m_bitpos);
          uint8_t got = 0xAA;
          const bool ok = eb.GetByte(got, ctx);
          ASSERT_EQ(ok, want.ok) << "context " << ctx << " value " << value << " offset " << offset << " length " << len
                                 << " seed " << seed;
          ASSERT_EQ(got, want.value) << "context " << ctx << " value " << value << " offset " << offset;
          ASSERT_EQ(eb.m_ptr, want.ptr) << "context " << ctx << " value " << value << " offset " << offset;
          ASSERT_EQ(eb.m_bitpos, want.bitpos) << "context " << ctx << " value " << value << " offset " << offset;
          if (len == static_cast<int32_t>(bytes.size())) {
            ASSERT_EQ(got, value);
          }
        }
      }
    }
  }
}

// One reader kept from code to code refills wherever the codes leave it and
// near the end reads only the stream's bytes: runs of codes of mixed
// contexts (short, long and fixed-length ones) read to the end of streams of
// every length up to 40 bytes, from every starting byte, through a field
// reader and through single GetByte calls, agree with the tree walk code by
// code, where they fail and where they stop. The field reader's storage
// goes on after the stream with bytes the codes would read as other values;
// the single calls' storage ends with the stream (a read past it is caught
// by the address sanitizer).
TEST(TableDecode, RunsOfCodesReadToTheEndAgreeWithTheTreeWalk) {
  const uint32_t seed = 5150;
  std::mt19937 rng(seed);
  const int contexts[] = {24, 8, 18, 5, 26, 20, 0, 11, 30, 9};
  for (int round = 0; round < 40; ++round) {
    kestest::RefBits ref;
    std::vector<int> used;
    while (ref.bits < 40 * 8) {
      const int ctx = contexts[rng() % std::size(contexts)];
      used.push_back(ctx);
      ref.Code(ctx, static_cast<uint8_t>(rng()));
    }
    for (int32_t len = 1; len <= 40; ++len) {
      std::vector<uint8_t> storage(ref.bytes.begin(), ref.bytes.begin() + len);
      const std::vector<uint8_t> exact = storage;
      storage.resize(len + 16, 0xFF);
      for (int32_t first = 0; first < len && first < 10; ++first) {
        // The codes from the first one that starts in byte `first`.
        int32_t ptr = 0, bitpos = 7;
        size_t next = 0;
        while (ptr < first) {
          const Walked w = TreeWalk(g_coding_contexts[used[next]], ref.bytes, 40, ptr, bitpos);
          ptr = w.ptr;
          bitpos = w.bitpos;
          ++next;
        }
        std::vector<uint8_t> copy = exact;
        EncodeBuffer fieldStream, singleStream;
        kestest::ReadOver(fieldStream, storage.data(), len);
        fieldStream.m_size = len + 16;
        kestest::ReadOver(singleStream, copy.data(), len);
        for (EncodeBuffer* eb : {&fieldStream, &singleStream}) {
          eb->m_ptr = ptr;
          eb->m_bitpos = bitpos;
        }
        FieldReader reader(fieldStream);
        for (size_t k = next; k < used.size(); ++k) {
          const Walked want = TreeWalk(g_coding_contexts[used[k]], storage, len, ptr, bitpos);
          uint8_t byField = 0xAA, bySingle = 0xAA;
          const bool fieldOk = reader.Byte(byField, used[k]);
          const bool singleOk = singleStream.GetByte(bySingle, used[k]);
          const auto where = [&] {
            return "round " + std::to_string(round) + " length " + std::to_string(len) + " first " +
                   std::to_string(first) + " code " + std::to_string(k) + " seed " + std::to_string(seed);
          };
          ASSERT_EQ(fieldOk, want.ok) << where();
          ASSERT_EQ(singleOk, want.ok) << where();
          if (!want.ok) {
            reader.Done();
            EXPECT_EQ(fieldStream.m_ptr, singleStream.m_ptr) << where();
            EXPECT_EQ(fieldStream.m_bitpos, singleStream.m_bitpos) << where();
            break;
          }
          ASSERT_EQ(byField, want.value) << where();
          ASSERT_EQ(bySingle, want.value) << where();
          ASSERT_EQ(singleStream.m_ptr, want.ptr) << where();
          ASSERT_EQ(singleStream.m_bitpos, want.bitpos) << where();
          ptr = want.ptr;
          bitpos = want.bitpos;
        }
      }
    }
  }
}

// Multi-code reads (ints, floats, vectors) go through the same tables and
// stop where single GetByte calls would.
TEST(TableDecode, ValuesCutShortStopWhereSingleBytesWould) {
  uint8_t storage[64];
  EncodeBuffer eb(storage, sizeof storage);
  eb.PutInt(0x89ABCDEFu, 5);
  eb.PutFloat(-1234.5f, 24);
  eb.FinishWrite();
  const int32_t full = eb.m_len;
  for (int32_t len = 1; len <= full; ++len) {
    EncodeBuffer whole, single;
    kestest::ReadOver(whole, storage, len);
    kestest::ReadOver(single, storage, len);
    uint32_t value = 0;
    const bool ok = whole.GetInt(value, 5);
    uint32_t expect = 0;
    bool expectOk = true;
    for (int i = 0; i < 4 && expectOk; ++i) {
      uint8_t b = 0;
      expectOk = single.GetByte(b, 5);
      expect |= uint32_t{b} << (8 * i);
    }
    EXPECT_EQ(ok, expectOk) << "length " << len;
    EXPECT_EQ(value, expect) << "length " << len;
    EXPECT_EQ(whole.m_ptr, single.m_ptr) << "length " << len;
    EXPECT_EQ(whole.m_bitpos, single.m_bitpos) << "length " << len;
    const float f = whole.GetFloat(24);
    uint8_t parts[4] = {};
    const bool floatOk = single.GetByte(parts[0], 24) && single.GetByte(parts[1], 25) && single.GetByte(parts[2], 25) &&
                         single.GetByte(parts[3], 25);
    EXPECT_EQ(f, floatOk ? -1234.5f : 0.0f) << "length " << len;
    EXPECT_EQ(whole.m_ptr, single.m_ptr) << "length " << len;
    EXPECT_EQ(whole.m_bitpos, single.m_bitpos) << "length " << len;
  }
}

// The writers as the format defines them, byte by byte: a code's first byte ORed in, the
// next three stored and the fifth cleared; a bit ORed in and the next byte
// cleared.
struct PlainWriter {
  uint8_t* buf;
  int32_t ptr;
  int32_t bitpos;
  void Byte(uint32_t value, int ctx) {
    const CodingContext& c = g_coding_contexts[ctx];
    const uint8_t b = static_cast<uint8_t>(value);
    const uint32_t code = c.code[b] >> bitpos;
    buf[ptr] |= static_cast<uint8_t>(code >> 24);
    buf[ptr + 1] = static_cast<uint8_t>(code >> 16);
    buf[ptr + 2] = static_cast<uint8_t>(code >> 8);
    buf[ptr + 3] = static_cast<uint8_t>(code);
    buf[ptr + 4] = 0;
    ptr += (bitpos + c.length[b]) / 8;
    bitpos = (bitpos + c.length[b]) % 8;
  }
  void Bit(int flag) {
    if (flag) buf[ptr] |= static_cast<uint8_t>(0x80 >> bitpos);
    buf[ptr + 1] = 0;
    if (++bitpos == 8) {
      bitpos = 0;
      ++ptr;
    }
  }
};

// The writers leave exactly the bytes those plain steps leave, including
// the cleared bytes after the code and the untouched ones beyond, wherever
// the write starts.
TEST(TableDecode, BatchedWritesLeaveTheBytesOfSingleCalls) {
  const uint32_t seed = 77;
  std::mt19937 rng(seed);
  for (int round = 0; round < 200; ++round) {
    uint8_t fast[64], slow[64];
    for (int i = 0; i < 64; ++i) fast[i] = slow[i] = static_cast<uint8_t>(rng());
    const int32_t start = static_cast<int32_t>(rng() % 8);
    const int32_t bit = static_cast<int32_t>(rng() % 8);
    const int ctx = static_cast<int>(rng() % 30);
    const float values[4] = {static_cast<float>(rng()) / 7.0f, -static_cast<float>(rng() % 1000), 0.5f, 1e-20f};
    const uint32_t number = rng();
    EncodeBuffer a(fast, 64);
    slow[0] = 0;  // as the stream's constructor leaves it
    PlainWriter b{slow, start, bit};
    a.m_ptr = start;
    a.m_bitpos = bit;
    a.PutInt(number, ctx);
    a.PutFloat4(values[0], values[1], values[2], values[3], ctx);
    a.PutUnitVector(0.6f, -0.48f, 0.64f, ctx, 8);
    a.PutQuaternion(0.1f, 0.7f, -0.1f, 0.7f, ctx, 7);
    for (int shift = 0; shift < 32; shift += 8) b.Byte(number >> shift, ctx);
    for (float f : values) {
      const uint32_t x = std::bit_cast<uint32_t>(f);
      b.Byte((x >> 23) & 0xFF, ctx);
      b.Byte((x >> 31) << 7 | ((x >> 16) & 0x7F), ctx + 1);
      b.Byte((x >> 8) & 0xFF, ctx + 1);
      b.Byte(x & 0xFF, ctx + 1);
    }
    // The unit vector and quaternion steps of the same values, as their writers send them.
    uint8_t scratch[32];
    EncodeBuffer probe(scratch, sizeof scratch);
    probe.PutUnitVector(0.6f, -0.48f, 0.64f, 18, 8);
    probe.PutQuaternion(0.1f, 0.7f, -0.1f, 0.7f, 18, 7);
    probe.FinishWrite();
    probe.StartRead();
    uint8_t steps[5];
    probe.GetByte(steps[0], 18);
    probe.GetByte(steps[1], 18);
    b.Byte(steps[0], ctx);
    b.Byte(steps[1], ctx);
    for (int i = 0; i < 3; ++i) b.Bit(probe.GetBit());
    for (int i = 2; i < 5; ++i) probe.GetByte(steps[i], 18);
    for (int i = 2; i < 5; ++i) b.Byte(steps[i], ctx);
    for (int i = 0; i < 4; ++i) b.Bit(probe.GetBit());
    ASSERT_EQ(a.m_ptr, b.ptr) << "round " << round << " seed " << seed;
    ASSERT_EQ(a.m_bitpos, b.bitpos) << "round " << round << " seed " << seed;
    ASSERT_EQ(std::vector<uint8_t>(fast, fast + 64), std::vector<uint8_t>(slow, slow + 64))
        << "round " << round << " seed " << seed;
  }
}

}  // namespace
