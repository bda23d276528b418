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
// A code longer than that takes one more step, which looks up at most this
// many of the bits after those (all of them for codes up to 16 bits), in a
// table of its own for each tree node the first bits lead to...
constexpr int kDecodeLongBits = 7;
// ...which together take at most this many entries in any context (the
// tables are built before the program runs and fail to build beyond it).
constexpr int kDecodeLongEntries = 544;
// A decode entry that leads to such a table has this bit set.
constexpr unsigned kDecodeLongLink = 0x8000;

struct CodingContext {
  uint8_t length[256];    // bits in each byte value's code
  uint32_t code[256];     // the code, left-aligned: its first bit is bit 31
  uint16_t tree[255][2];  // node 256 + i: {child for bit 0, child for bit 1}; leaves are below 256
  // Indexed by the next kDecodeTableBits bits of a stream. The low 9 bits:
  // the byte value whose code those bits begin with; the next 6: the code's
  // length. For a longer code, kDecodeLongLink, the number of bits its own
  // table looks up at bits 12-14 and where that table starts in decodeLong
  // at bits 0-11.
  uint16_t decode[1 << kDecodeTableBits];
  // The tables of the longer codes, indexed by the bits after the first
  // kDecodeTableBits from where the link says. The low 9 bits: the byte
  // value, or, for a code longer still, the tree node those bits lead to;
  // the upper 7: the bits taken from the code's start (its length, or
  // where the node lies).
  uint16_t decodeLong[kDecodeLongEntries];
  // The length of every code when all have the same and the first table
  // holds them (then a step's length is known before its lookup), else 0.
  uint8_t fixedLength;
};

// The root of every decode tree.
constexpr unsigned kCodingTreeRoot = 510;

extern const std::array<CodingContext, kCodingContextCount> g_coding_contexts;

// Null for a context number outside 0-30.
inline const CodingContext* FindCodingContext(int context) {
  return static_cast<unsigned>(context) < static_cast<unsigned>(kCodingContextCount) ? &g_coding_contexts[context]
                                                                                     : nullptr;
}
