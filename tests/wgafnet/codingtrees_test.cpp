/*
 * Checks the table of coding contexts from both sides: each decoding tree is walked down to its
 * leaves, and the paths found must agree with the code and length arrays of the same context.
 * Further tests pin properties of a few rows and the range of valid context numbers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "wgafnet/codingcontext.h"

namespace {

// Walks a context's tree from the root; counts how often each leaf is met and
// records each leaf's depth and path.
struct Walked {
  std::array<int, 256> seen{};
  std::array<int, 256> depth{};
  std::array<uint32_t, 256> path{};
  bool ordered = true;  // both children of every node numbered below it
};

void Walk(const CodingContext& c, unsigned node, int d, uint32_t p, Walked& w) {
  if (node < 256) {
    ++w.seen[node];
    w.depth[node] = d;
    w.path[node] = p;
    return;
  }
  for (unsigned bit = 0; bit < 2; ++bit) {
    unsigned child = c.tree[node - 256][bit];
    // Requiring children to be numbered below their parent rules out cycles, so the recursion ends
    // even on a bad table.
    if (child >= node) {
      w.ordered = false;
      continue;
    }
    Walk(c, child, d + 1, (p << 1) | bit, w);
  }
}

TEST(CodingTrees, EveryContextIsACompletePrefixCodeOfItsTree) {
  for (int ctx = 0; ctx < kCodingContextCount; ++ctx) {
    SCOPED_TRACE(testing::Message() << "context " << ctx);
    const CodingContext& c = g_coding_contexts[ctx];
    Walked w;
    Walk(c, kCodingTreeRoot, 0, 0, w);
    ASSERT_TRUE(w.ordered);
    uint64_t kraft = 0;
    std::vector<std::pair<uint32_t, int>> codes;
    for (int b = 0; b < 256; ++b) {
      ASSERT_EQ(w.seen[b], 1) << "byte " << b;  // every byte value exactly one leaf
      ASSERT_GE(c.length[b], 1);
      ASSERT_LE(c.length[b], kMaxCodeLength);
      EXPECT_EQ(c.length[b], w.depth[b]) << "byte " << b;
      // Codes are kept left-aligned in 32 bits: path 101 at depth 3 must be stored as 0xA0000000.
      EXPECT_EQ(c.code[b], w.path[b] << (32 - w.depth[b])) << "byte " << b;
      kraft += uint64_t{1} << (kMaxCodeLength - c.length[b]);
      codes.emplace_back(c.code[b], c.length[b]);
    }
    // A leaf at depth n takes 2^(kMaxCodeLength - n) shares of the code space; an exact total
    // leaves no bit sequence without a leaf.
    EXPECT_EQ(kraft, uint64_t{1} << kMaxCodeLength);
    // Prefix-free: in code order no code starts the next one.
    std::sort(codes.begin(), codes.end());
    for (size_t i = 1; i < codes.size(); ++i) {
      // Comparing neighbours is enough, as the codes that start with a given code sort directly
      // after it. The mask keeps the earlier code's bits: length 3 gives 0xE0000000.
      uint32_t mask = ~uint32_t{0} << (32 - codes[i - 1].second);
      EXPECT_NE(codes[i].first & mask, codes[i - 1].first) << "code " << i;
    }
  }
}

TEST(CodingTrees, TheRowsTheProtocolFixes) {
  const CodingContext& types = g_coding_contexts[1];
  EXPECT_EQ(types.length[3], 1);

  const CodingContext& text = g_coding_contexts[5];
  EXPECT_EQ(text.length[static_cast<unsigned char>(' ')], 3);
  EXPECT_EQ(text.length[static_cast<unsigned char>('e')], 3);
  EXPECT_EQ(*std::min_element(text.length, text.length + 256), 3);
  EXPECT_EQ(*std::max_element(text.length, text.length + 256), 23);
  for (int ctx = 0; ctx < kCodingContextCount; ++ctx) {
    const uint8_t* len = g_coding_contexts[ctx].length;
    int longest = *std::max_element(len, len + 256);
    if (ctx != 5) {
      EXPECT_LT(longest, 23) << "context " << ctx;
    }
  }

  const CodingContext& flat = g_coding_contexts[18];
  EXPECT_EQ(flat.code[0], 0xF1000000u);
  for (uint32_t b = 0; b < 256; ++b) {
    EXPECT_EQ(flat.length[b], 8);
    // With 8-bit codes this context is a byte permutation, and no byte may map to itself; byte 0
    // is sent as 0xF1.
    EXPECT_NE(flat.code[b] >> 24, b);
  }
}

TEST(CodingTrees, ContextsOutsideTheTableAreNotFound) {
  EXPECT_EQ(FindCodingContext(-1), nullptr);
  EXPECT_EQ(FindCodingContext(31), nullptr);
  EXPECT_EQ(FindCodingContext(30), &g_coding_contexts[30]);
}

}  // namespace
