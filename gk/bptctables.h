#pragma once
// Shared tables of the BC6H and BC7 block formats.
#include <cstdint>

// Subset of each texel for the 64 two-subset and 64 three-subset partitions
// (BC6H uses the first 32 two-subset ones).
extern const uint8_t kBptcPartition2[64][16];
extern const uint8_t kBptcPartition3[64][16];
// Anchor texel of subset 1 of a two-subset partition, and of subsets 1 and 2
// of a three-subset partition; subset 0's anchor is texel 0.
extern const uint8_t kBptcAnchor2Second[64];
extern const uint8_t kBptcAnchor3Second[64];
extern const uint8_t kBptcAnchor3Third[64];
// Interpolation weights (out of 64) for 2-, 3- and 4-bit indices.
extern const uint8_t kBptcWeights2[4];
extern const uint8_t kBptcWeights3[8];
extern const uint8_t kBptcWeights4[16];

// Reads a 128-bit block as two little-endian words, fields from bit 0 upward.
class BptcBits {
 public:
  explicit BptcBits(const uint8_t* block) {
    m_lo = m_hi = 0;
    for (int i = 7; i >= 0; --i) {
      m_lo = m_lo << 8 | block[i];
      m_hi = m_hi << 8 | block[8 + i];
    }
  }
  // The next n bits (n <= 32), lowest first.
  uint32_t Read(int n) {
    uint32_t v = Peek(m_pos, n);
    m_pos += n;
    return v;
  }
  uint32_t Peek(int pos, int n) const {
    if (n == 0) return 0;
    uint64_t v;
    if (pos >= 64)
      v = m_hi >> (pos - 64);
    else if (pos + n <= 64)
      v = m_lo >> pos;
    else
      v = (m_lo >> pos) | (m_hi << (64 - pos));
    return static_cast<uint32_t>(v & ((uint64_t{1} << n) - 1));
  }
  int Position() const { return m_pos; }
  void SetPosition(int pos) { m_pos = pos; }

 private:
  uint64_t m_lo, m_hi;
  int m_pos = 0;
};
