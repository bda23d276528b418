#include "gk/lzhuf.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "gk/adaptivehuffman.h"
#include "gk/lzhufposition.h"
#include "gk/sha256.h"
#include "tests/gk/codecdata.h"
#include "tests/support/hex.h"

namespace {

using codectest::Bytes;

std::string CodeText(unsigned code, int length) {
  std::string s;
  for (int i = length - 1; i >= 0; --i) s += ((code >> i) & 1) ? '1' : '0';
  return s;
}

TEST(LZHUFPositionCode, CanonicalTable) {
  const auto& t = kLZHUFPositionCodes;
  EXPECT_EQ(CodeText(t.code[0], t.length[0]), "000");
  EXPECT_EQ(CodeText(t.code[1], t.length[1]), "0010");
  EXPECT_EQ(CodeText(t.code[63], t.length[63]), "11111111");
  struct Range {
    int first, last, length;
  } ranges[] = {{0, 0, 3}, {1, 3, 4}, {4, 11, 5}, {12, 23, 6}, {24, 47, 7}, {48, 63, 8}};
  for (const Range& r : ranges)
    for (int v = r.first; v <= r.last; ++v) EXPECT_EQ(t.length[v], r.length) << v;
  // Canonical: each code is the previous one plus one, widened with zeros.
  for (int v = 1; v < 64; ++v) {
    const unsigned expected = (t.code[v - 1] + 1u) << (t.length[v] - t.length[v - 1]);
    EXPECT_EQ(t.code[v], expected) << v;
  }
  // The decode tables invert it for every eight-bit window.
  for (unsigned i = 0; i < 256; ++i) {
    const int v = t.decodeValue[i];
    EXPECT_EQ(t.decodeLength[i], t.length[v]) << i;
    EXPECT_EQ(i >> (8 - t.length[v]), t.code[v]) << i;
  }
}

// Writes bits most significant first, as the decoder reads them.
class Bits {
 public:
  Bits& Put(unsigned value, int count) {
    for (int i = count - 1; i >= 0; --i) m_bits.push_back((value >> i) & 1);
    return *this;
  }
  // The code of a symbol in the start model: leaf i's parent is node
  // 314 + i / 2, every node's bit is its index's lowest bit.
  Bits& StartSymbol(int symbol) {
    std::vector<int> path;
    for (int node = symbol; node != AdaptiveHuffman::kRoot; node = AdaptiveHuffman::kSymbols + node / 2)
      path.push_back(node & 1);
    for (auto it = path.rbegin(); it != path.rend(); ++it) m_bits.push_back(*it);
    return *this;
  }
  Bytes bytes() const {
    Bytes out((m_bits.size() + 7) / 8);
    for (size_t i = 0; i < m_bits.size(); ++i)
      if (m_bits[i]) out[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
    return out;
  }

 private:
  std::vector<int> m_bits;
};

Bytes Decode(const Bytes& stream, size_t length) {
  LZHUF codec;
  Bytes out(length);
  EXPECT_EQ(codec.Decompress(out.data(), out.size(), stream.data(), stream.size()), length);
  return out;
}

TEST(LZHUF, HandBuiltStreamsDecode) {
  // Nothing but zero bits walks the start tree's leftmost path to 't'.
  EXPECT_EQ(Decode({}, 1), Bytes{'t'});
  EXPECT_EQ(Decode(Bits().StartSymbol('A').bytes(), 1), Bytes{'A'});
  EXPECT_EQ(Decode(Bits().StartSymbol(0xFF).bytes(), 1), Bytes{0xFF});
  // A match as the first item copies zeros from the fresh ring; the symbol
  // fixes its length, and the zero bits after it decode 't' again.
  for (int length : {3, 4, 17, 59, 60}) {
    SCOPED_TRACE(length);
    const Bytes stream = Bits().StartSymbol(length + 253).Put(0, 3).Put(5, 6).bytes();
    Bytes expected(length, 0);
    expected.push_back('t');
    EXPECT_EQ(Decode(stream, length + 1), expected);
  }
}

TEST(LZHUF, ReadsZeroBitsPastTheEnd) {
  const Bytes input = codectest::Mixed(3000, 11);
  LZHUF codec;
  Bytes stream(input.size() * 2);
  stream.resize(codec.Compress(stream.data(), stream.size(), input.data(), input.size()));
  ASSERT_GT(stream.size(), 16u);
  // Cutting bytes off the end and cutting them off then appending zeros
  // must decode alike: the reader supplies the zeros itself.
  for (size_t cut : {1u, 2u, 7u, 16u}) {
    SCOPED_TRACE(cut);
    Bytes shorter(stream.begin(), stream.end() - cut);
    Bytes padded = shorter;
    padded.insert(padded.end(), cut, 0);
    EXPECT_EQ(Decode(shorter, input.size() + 50), Decode(padded, input.size() + 50));
  }
}

TEST(LZHUF, ContinuedDecodingResumesMidMatch) {
  Bytes input = codectest::Runs(9000);
  const Bytes mixed = codectest::Mixed(9000, 5);
  input.insert(input.end(), mixed.begin(), mixed.end());
  LZHUF codec;
  Bytes stream(input.size() * 2);
  stream.resize(codec.Compress(stream.data(), stream.size(), input.data(), input.size()));
  for (size_t split : {0u, 1u, 4000u, 4097u, 9001u, 17999u}) {
    SCOPED_TRACE(split);
    LZHUF decoder;
    Bytes out(input.size());
    EXPECT_EQ(decoder.Decompress(out.data(), split, stream.data(), stream.size()), split);
    EXPECT_EQ(decoder.ContinueDecompress(out.data() + split, out.size() - split), out.size() - split);
    EXPECT_EQ(out, input);
  }
  // Nothing to continue from on a fresh codec, and nothing to read without a source.
  LZHUF fresh;
  uint8_t b[4];
  EXPECT_EQ(fresh.ContinueDecompress(b, sizeof b), 0u);
  EXPECT_EQ(fresh.DecompressFromLength(b, sizeof b, 10), 0u);
}

// After any history of updates and rebuilds the tree is a complete prefix
// code in which every symbol's code walks back to that symbol.
TEST(AdaptiveHuffman, StaysAPrefixCodeThroughRebuilds) {
  struct BitList {
    uint64_t code;
    int length;
    int at = 0;
    unsigned Bit() { return static_cast<unsigned>((code >> (length - 1 - at++)) & 1); }
  };
  AdaptiveHuffman model;
  std::mt19937 rng(1234);
  bool rebuilt = false;
  for (int step = 0; step < 70000; ++step) {
    // Skewed: a few symbols dominate, so rebuilds reshape the tree.
    const int s = (rng() % 4 == 0) ? static_cast<int>(rng() % AdaptiveHuffman::kSymbols) : static_cast<int>(rng() % 5);
    const unsigned before = model.RootCount();
    model.Update(s);
    if (model.RootCount() < before) rebuilt = true;
    if (step % 9973 != 0 && step != 69999) continue;
    double kraft = 0;
    for (int sym = 0; sym < AdaptiveHuffman::kSymbols; ++sym) {
      BitList bits{0, 0};
      bits.code = model.Code(sym, bits.length);
      ASSERT_LT(bits.length, 40);
      ASSERT_EQ(model.Decode(bits), sym) << "step " << step;
      ASSERT_EQ(bits.at, bits.length);
      kraft += 1.0 / static_cast<double>(uint64_t{1} << bits.length);
    }
    EXPECT_DOUBLE_EQ(kraft, 1.0) << "step " << step;
  }
  EXPECT_TRUE(rebuilt);
  EXPECT_LE(model.RootCount(), AdaptiveHuffman::kMaxFreq);
}

// The adaptive model is the format: a megabyte of words, runs and noise
// (some ten rebuilds of the model) codes to these exact bytes, and decodes
// back from them.
TEST(LZHUF, AMegabyteCodesToTheSameBytesAsEver) {
  std::mt19937 rng(31337);
  static const char* const kWords[] = {"ship ", "station ", "cargo ", "sector ", "pilot ", "<mesh>\n"};
  std::string in;
  while (in.size() < (1u << 20)) {
    const uint32_t r = rng();
    if (r % 3) {
      in += kWords[r % 6];
    } else if (r % 7 == 0) {
      in.append(1 + r % 300, static_cast<char>(rng()));
    } else {
      for (int k = 0; k < 16; ++k) in += static_cast<char>(rng() >> 24);
    }
  }
  in.resize(1u << 20);
  Bytes out(in.size() * 2);
  LZHUF codec;
  const size_t n = codec.Compress(out.data(), out.size(), in.data(), in.size());
  ASSERT_EQ(n, 372145u);
  Sha256Context ctx;
  Sha256Init(&ctx);
  Sha256Update(&ctx, out.data(), n);
  uint8_t digest[kSha256DigestSize];
  Sha256Final(&ctx, digest);
  EXPECT_EQ(kestest::Hex(digest, sizeof digest), "73cc1daeb4d57eda3862573fc495335a3b72be8f4beb0b130837041dda1d7557");
  std::string back(in.size(), '\0');
  LZHUF decoder;
  ASSERT_EQ(decoder.Decompress(back.data(), back.size(), out.data(), n), in.size());
  EXPECT_EQ(back, in);
}

}  // namespace
