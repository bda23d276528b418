#pragma once
// An independent, bit-at-a-time writer that tests build expected streams with.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "wgafnet/codingcontext.h"
#include "wgafnet/encbuf.h"

namespace kestest {

struct RefBits {
  std::vector<uint8_t> bytes;
  int32_t bits = 0;

  // The low n bits of value, most significant first.
  RefBits& Raw(uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i) {
      if (bits % 8 == 0) bytes.push_back(0);
      if ((value >> i) & 1) bytes.back() |= static_cast<uint8_t>(0x80 >> (bits % 8));
      ++bits;
    }
    return *this;
  }
  // The code of byte b in a context, from the context's tables.
  RefBits& Code(int context, uint8_t b) {
    const CodingContext& c = g_coding_contexts[context];
    return Raw(c.code[b] >> (32 - c.length[b]), c.length[b]);
  }
};

// Context 18 codes every byte with 8 bits: 167 b + 0xF1 (mod 256).
inline uint8_t Perm18(uint32_t b) { return static_cast<uint8_t>(b * 167 + 0xF1); }

// Points a stream at bytes that are already there, read position at the start.
inline void ReadOver(EncodeBuffer& eb, uint8_t* bytes, int32_t len, int32_t lastbits = 0) {
  eb.m_buf = bytes;
  eb.m_size = eb.m_len = len;
  eb.m_lastbits = lastbits;
  eb.StartRead();
}

// The finished stream equals the reference: same bytes, length and last bits.
inline void ExpectStream(const EncodeBuffer& eb, const RefBits& ref) {
  ASSERT_EQ(eb.m_len, static_cast<int32_t>(ref.bytes.size()));
  EXPECT_EQ(eb.m_lastbits, ref.bits % 8);
  EXPECT_EQ(std::vector<uint8_t>(eb.m_buf, eb.m_buf + eb.m_len), ref.bytes);
}

}  // namespace kestest
