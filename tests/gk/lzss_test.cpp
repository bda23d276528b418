/*
 * Checks the LZSS codec on streams built by hand, so decoding is not judged by the encoder's own
 * output. StreamBuilder lays out the flag bytes, literals and references, and the expected bytes
 * are worked out from a 4096-byte ring that starts zeroed and is first written at 4078. The
 * encoder is then tried on runs whose longest match is known. Last, the assertion hook shows that
 * two entry points report and decode nothing.
 */
#include "gk/lzss.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gk/gkassert.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Writes an LZSS stream item by item, one flag byte per eight items.
class StreamBuilder {
 public:
  StreamBuilder& Lit(uint8_t c) {
    // Item goes first because it may open a group, and the flag byte has to precede the literal it
    // describes.
    Item(true);
    m_bytes.push_back(c);
    return *this;
  }
  StreamBuilder& Lits(const Bytes& bytes) {
    for (uint8_t c : bytes) Lit(c);
    return *this;
  }
  StreamBuilder& Ref(unsigned position, unsigned length) {
    Item(false);
    m_bytes.push_back(static_cast<uint8_t>(position & 0xFF));
    // A position has 12 bits: the low eight are already out, the top four fill the high nibble
    // here. The low nibble holds length - 3, so lengths run from 3 to 18. Ref(4078, 18), with 4078
    // = 0xFEE, gives the bytes EE FF.
    m_bytes.push_back(static_cast<uint8_t>(((position >> 4) & 0xF0) | (length - 3)));
    return *this;
  }
  // Adds a byte without counting an item, so its flag bit stays 0. After Lit('A') the flag byte is
  // 0x01, and a lone 0xEE reads as the first half of a reference.
  StreamBuilder& Raw(uint8_t b) {
    m_bytes.push_back(b);
    return *this;
  }
  const Bytes& bytes() const { return m_bytes; }

 private:
  void Item(bool literal) {
    if (m_items % 8 == 0) {
      // Kept as an index, since a pointer would dangle once push_back moves the storage.
      m_flagAt = m_bytes.size();
      m_bytes.push_back(0);
    }
    // Literals set their bit, lowest bit first; references leave it 0. Two literals and a
    // reference give 0x03.
    if (literal) m_bytes[m_flagAt] |= static_cast<uint8_t>(1u << (m_items % 8));
    ++m_items;
  }
  Bytes m_bytes;
  size_t m_flagAt = 0;
  size_t m_items = 0;
};

Bytes Pattern(size_t n) {
  Bytes out(n);
  // As 7 is odd, the values repeat only after 256 bytes. The first 20 all differ, so a read from a
  // wrong slot among them shows.
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(i * 7 + 1);
  return out;
}

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(LZSS, HandBuiltStreamsDecode) {
  const Bytes p20 = Pattern(20);
  const Bytes p4096 = Pattern(4096);
  // With 'a' and 'b' in slots 4078 and 4079, Ref(4076, 5) reads two untouched zeros, 'a', 'b', and
  // then slot 4080, where its own first byte, a zero, has just landed.
  struct Case {
    const char* name;
    Bytes stream;
    size_t destination;
    Bytes expected;
  } cases[] = {
      {"flag FF and eight literals",
       {0xFF, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'},
       8,
       Bytes{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}},
      {"never-written position reads zeros", StreamBuilder().Ref(0, 3).Ref(4077, 5).bytes(), 8, Bytes(8, 0)},
      {"first literal lands at 4078", StreamBuilder().Lits({'Q', 'R'}).Ref(4078, 4).bytes(), 6,
       Bytes{'Q', 'R', 'Q', 'R', 'Q', 'R'}},
      {"length 18 repeats the byte just written", StreamBuilder().Lit('X').Ref(4078, 18).bytes(), 19, Bytes(19, 'X')},
      // 20 literals fill 4078..4095 and 0..1; a reference at 4094 crosses the
      // ring's end and then reads what it writes itself.
      {"reference across the ring end", StreamBuilder().Lits(p20).Ref(4094, 6).bytes(), 26,
       Concat(p20, {p20[16], p20[17], p20[18], p20[19], p20[16], p20[17]})},
      // After 4096 bytes the write position is back at 4078: that slot still
      // holds the first byte until the copy overwrites it.
      {"slot about to be written holds the byte 4096 back", StreamBuilder().Lits(p4096).Ref(4078, 3).bytes(), 4099,
       Concat(p4096, {p4096[0], p4096[1], p4096[2]})},
      {"reference partly into unwritten slots", StreamBuilder().Lits({'a', 'b'}).Ref(4076, 5).bytes(), 7,
       Bytes{'a', 'b', 0, 0, 'a', 'b', 0}},
      {"half a reference is dropped", StreamBuilder().Lit('A').Raw(0xEE).bytes(), 10, Bytes{'A'}},
      {"literal missing its byte", Bytes{0xFF}, 10, Bytes{}},
      {"destination full inside a reference", StreamBuilder().Lit('X').Ref(4078, 18).bytes(), 5, Bytes(5, 'X')},
      {"destination full stops before the next group", StreamBuilder().Lits(p20).bytes(), 9,
       Bytes(p20.begin(), p20.begin() + 9)},
      {"empty input", Bytes{}, 4, Bytes{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LZSS codec;
    Bytes out(c.destination);
    const size_t n = codec.Decompress(out.data(), out.size(), c.stream.data(), c.stream.size());
    // Cutting the buffer to the returned count lets one comparison check both length and content.
    out.resize(n);
    EXPECT_EQ(out, c.expected);
  }
}

TEST(LZSS, EncoderUsesLongestReferences) {
  // 'X' then 18-byte references to the byte before: groups of flag + items.
  const Bytes input(1 + 18 * 3, 'X');
  LZSS codec;
  Bytes out(64);
  out.resize(codec.Compress(out.data(), out.size(), input.data(), input.size()));
  // The zero ring cannot match 'X'; afterwards the match runs at full length.
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(out[0] & 1, 1);
  EXPECT_EQ(out[1], 'X');
  // The 55 input bytes become one literal and three references of 18: flag, 'X' and three pairs, 8
  // bytes.
  EXPECT_EQ(out.size(), 2u + 3 * 2);
  for (size_t i = 2; i < out.size(); i += 2) EXPECT_EQ(out[i + 1] & 0x0F, 15) << i;

  // Zero bytes match the ring's zeros before anything was written.
  const Bytes zeros(18, 0);
  Bytes z(8);
  z.resize(codec.Compress(z.data(), z.size(), zeros.data(), zeros.size()));
  ASSERT_EQ(z.size(), 3u);
  EXPECT_EQ(z[0], 0);
  EXPECT_EQ(z[2] & 0x0F, 15);
}

TEST(LZSS, UnsupportedEntryPointsReportAndReturnZero) {
  std::vector<unsigned> lines;
  // The hook holds lines by reference, so the old hook must be back before lines is destroyed.
  auto old = SetAssertHook([&](const char* file, unsigned line, const char* expression) {
    EXPECT_NE(std::string(file).find("lzss"), std::string::npos);
    EXPECT_STREQ(expression, "0");
    lines.push_back(line);
  });
  testing::internal::CaptureStdout();
  LZSS codec;
  uint8_t out[4] = {};
  const size_t a = codec.ContinueDecompress(out, sizeof out);
  const size_t b = codec.DecompressFromLength(out, sizeof out, 4);
  testing::internal::GetCapturedStdout();
  SetAssertHook(old);
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(b, 0u);
  // Line numbers are pinned in call order, 236 from ContinueDecompress and 230 from
  // DecompressFromLength; if either changes, this list must follow.
  EXPECT_EQ(lines, (std::vector<unsigned>{236, 230}));
}

}  // namespace
