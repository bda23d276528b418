#include "wgafnet/codingcontext.h"

#include <algorithm>

#include "wgafnet/codingtrees.h"

namespace {

// The length and code of a byte value are its leaf's depth and path.
constexpr void Walk(CodingContext& c, unsigned node, int depth, uint32_t path) {
  if (node < 256) {
    c.length[node] = static_cast<uint8_t>(depth);
    c.code[node] = depth ? path << (32 - depth) : 0;
    return;
  }
  for (unsigned bit = 0; bit < 2; ++bit) Walk(c, c.tree[node - 256][bit], depth + 1, (path << 1) | bit);
}

// The longest path from node down to a leaf.
constexpr int Height(const CodingContext& c, unsigned node) {
  if (node < 256) return 0;
  return 1 + std::max(Height(c, c.tree[node - 256][0]), Height(c, c.tree[node - 256][1]));
}

// Fills a table that looks up `bits` bits below a node whose codes have
// taken `start` bits by then: the entries under node, reached by path at
// depth below it. An entry holds the byte value, or the node reached after
// `bits`, with the bits taken from the code's start.
constexpr void Fill(const CodingContext& c, uint16_t* table, int bits, int start, unsigned node, int depth,
                    uint32_t path) {
  if (node < 256 || depth == bits) {
    const int spread = bits - depth;  // the entries a short code covers
    for (uint32_t i = path << spread; i < (path + 1) << spread; ++i)
      table[i] = static_cast<uint16_t>((start + depth) << 9 | node);
    return;
  }
  for (unsigned bit = 0; bit < 2; ++bit)
    Fill(c, table, bits, start, c.tree[node - 256][bit], depth + 1, (path << 1) | bit);
}

// The first table, and a table of its own for each node its bits lead to
// (each such node lies at the first table's depth, so one entry leads to
// it), placed one after another in decodeLong.
constexpr void Tables(CodingContext& c) {
  Fill(c, c.decode, kDecodeTableBits, 0, kCodingTreeRoot, 0, 0);
  int used = 0;
  for (uint16_t& entry : c.decode) {
    const unsigned node = entry & 511;
    if (node < 256) continue;
    const int bits = std::min(Height(c, node), kDecodeLongBits);
    if (used + (1 << bits) > kDecodeLongEntries) throw "the long codes' tables need more room";
    Fill(c, c.decodeLong + used, bits, kDecodeTableBits, node, 0, 0);
    entry = static_cast<uint16_t>(kDecodeLongLink | bits << 12 | used);
    used += 1 << bits;
  }
}

constexpr std::array<CodingContext, kCodingContextCount> Build() {
  std::array<CodingContext, kCodingContextCount> all{};
  for (int ctx = 0; ctx < kCodingContextCount; ++ctx) {
    CodingContext& c = all[ctx];
    for (int i = 0; i < 255; ++i) {
      c.tree[i][0] = kCodingTrees[ctx][i][0];
      c.tree[i][1] = kCodingTrees[ctx][i][1];
    }
    Walk(c, kCodingTreeRoot, 0, 0);
    Tables(c);
    c.fixedLength = c.length[0] <= kDecodeTableBits ? c.length[0] : 0;
    for (const uint8_t length : c.length)
      if (length != c.length[0]) c.fixedLength = 0;
  }
  return all;
}

}  // namespace

constinit const std::array<CodingContext, kCodingContextCount> g_coding_contexts = Build();
