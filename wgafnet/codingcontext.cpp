#include "wgafnet/codingcontext.h"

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

// Fills the decode table below node, reached by path at depth.
constexpr void Table(CodingContext& c, unsigned node, int depth, uint32_t path) {
  if (node < 256 || depth == kDecodeTableBits) {
    const int spread = kDecodeTableBits - depth;  // the entries a short code covers
    for (uint32_t i = path << spread; i < (path + 1) << spread; ++i)
      c.decode[i] = static_cast<uint16_t>(depth << 9 | node);
    return;
  }
  for (unsigned bit = 0; bit < 2; ++bit) Table(c, c.tree[node - 256][bit], depth + 1, (path << 1) | bit);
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
    Table(c, kCodingTreeRoot, 0, 0);
  }
  return all;
}

}  // namespace

constinit const std::array<CodingContext, kCodingContextCount> g_coding_contexts = Build();
