#pragma once
// The 31 coding contexts of the message coding: static prefix codes over the
// 256 byte values, one per kind of field. Each is held three ways, plus a
// lookup table that decodes several bits at a step, all fixed before the
// program runs and shared read-only by every thread.
#include <array>
#include <cstdint>

constexpr int kCodingContextCount = 31;
// The longest code of any context, in bits.
constexpr int kMaxCodeLength = 23;

// Bits of a stream that one step of decoding looks up at once.
constexpr int kDecodeTableBits = 9;

struct CodingContext {
  uint8_t length[256];    // bits in each byte value's code
  uint32_t code[256];     // the code, left-aligned: its first bit is bit 31
  uint16_t tree[255][2];  // node 256 + i: {child for bit 0, child for bit 1}; leaves are below 256
  // Indexed by the next kDecodeTableBits bits of a stream. The low 9 bits:
  // the byte value whose code those bits begin with, or, for a longer code,
  // the tree node they lead to; the upper 7: the bits taken (the code's
  // length, or kDecodeTableBits for a node).
  uint16_t decode[1 << kDecodeTableBits];
};

// The root of every decode tree.
constexpr unsigned kCodingTreeRoot = 510;

extern const std::array<CodingContext, kCodingContextCount> g_coding_contexts;

// Null for a context number outside 0-30.
inline const CodingContext* FindCodingContext(int context) {
  return static_cast<unsigned>(context) < static_cast<unsigned>(kCodingContextCount) ? &g_coding_contexts[context]
                                                                                     : nullptr;
}
