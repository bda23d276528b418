/*
 * Packs the matcher's items into flagged groups, and unpacks them by turning each ring position
 * into a distance back in the output. Decompress ends with the destination or the source,
 * whichever runs out first, and returns the bytes made so far, so a cut-off source gives a short
 * result. No decoding state outlasts a call; the other two decoding entry points only report the
 * call and return 0.
 */
#include "gk/lzss.h"

#include <algorithm>
#include <cstring>

#include "gk/gkassert.h"

namespace {

constexpr int kLzssFirstWrite = kRingSize - LZSS::kMaxMatch;  // 4078

// Collects items into groups of a flag byte and up to eight items.
class GroupWriter {
 public:
  GroupWriter(uint8_t* out, size_t capacity) : m_out(out), m_capacity(capacity) {}

  bool Literal(uint8_t c) {
    // A set bit marks a literal. Bits fill from the lowest up, the order in which Decompress
    // shifts them out.
    m_group[0] |= m_mask;
    m_group[m_used++] = c;
    return Next();
  }
  bool Match(int length, int position, int /*distance*/) {
    m_group[m_used++] = static_cast<uint8_t>(position);
    // Position 0xABC with length 5 becomes 0xBC and 0xA2: the position's top four bits, then the
    // length less 3.
    m_group[m_used++] = static_cast<uint8_t>(((position >> 4) & 0xF0) | (length - (kMatchThreshold + 1)));
    return Next();
  }
  // Writes the last partial group.
  bool Finish() { return m_used <= 1 || Flush(); }
  size_t written() const { return m_written; }

 private:
  bool Next() {
    m_mask = static_cast<uint8_t>(m_mask << 1);
    // The eighth shift pushes the bit out of the byte, and a mask of 0 means the group is full.
    return m_mask != 0 || Flush();
  }
  bool Flush() {
    if (m_capacity - m_written < m_used) return false;
    std::memcpy(m_out + m_written, m_group, m_used);
    m_written += m_used;
    m_group[0] = 0;
    m_used = 1;
    m_mask = 1;
    return true;
  }

  uint8_t* m_out;
  size_t m_capacity;
  size_t m_written = 0;
  // One flag byte and eight items of at most two bytes each.
  uint8_t m_group[17] = {0};
  size_t m_used = 1;
  uint8_t m_mask = 1;
};

}  // namespace

size_t LZSS::Compress(void* destination, size_t capacity, const void* source, size_t sourceLength) {
  if ((!destination && capacity) || (!source && sourceLength)) return 0;
  GroupWriter writer(static_cast<uint8_t*>(destination), capacity);
  if (!m_matcher.Encode(static_cast<const uint8_t*>(source), sourceLength, writer) || !writer.Finish()) return 0;
  return writer.written();
}

size_t LZSS::ContinueDecompress(void*, size_t) {
  GKAssertReport(__FILE__, 236, "0");
  return 0;
}

size_t LZSS::DecompressFromLength(void*, size_t, size_t) {
  GKAssertReport(__FILE__, 230, "0");
  return 0;
}

// The ring is never materialised: ring slot p was last written by the output
// byte `back` places before the current one, where back = (write position -
// p - 1) mod 4096 + 1, and a slot not yet written holds zero.
size_t LZSS::Decompress(void* destination, size_t destinationLength, const void* source, size_t sourceLength) {
  if ((!destination && destinationLength) || (!source && sourceLength)) return 0;
  uint8_t* out = static_cast<uint8_t*>(destination);
  const uint8_t* in = static_cast<const uint8_t*>(source);
  size_t o = 0;
  size_t i = 0;
  while (o < destinationLength && i < sourceLength) {
    unsigned flags = in[i++];
    for (int item = 0; item < 8 && o < destinationLength; ++item, flags >>= 1) {
      if (flags & 1) {
        if (i >= sourceLength) return o;
        out[o++] = in[i++];
        continue;
      }
      if (sourceLength - i < 2) return o;
      const unsigned position = in[i] | ((in[i + 1] & 0xF0u) << 4);
      size_t length = (in[i + 1] & 0x0Fu) + kMatchThreshold + 1;
      i += 2;
      const unsigned writePos = static_cast<unsigned>((kLzssFirstWrite + o) & kRingMask);
      // At o 10 the write position is 4088, so position 4080 lies 8 back, at out[2]. Position 4088
      // itself gives 4096, a full turn of the ring.
      const size_t back = ((writePos - position - 1) & kRingMask) + 1;
      length = std::min(length, destinationLength - o);
      if (back <= o) {
        uint8_t* to = out + o;
        const uint8_t* from = to - back;
        if (back >= length)
          std::memcpy(to, from, length);
        else
          for (size_t k = 0; k < length; ++k) to[k] = from[k];  // overlapping: repeats what it writes
        o += length;
      } else {
        // Slots from before the first output byte read as zero. With back 5 at o 3, two zeros come
        // first, then out[0] onwards.
        for (size_t k = 0; k < length; ++k, ++o) out[o] = o >= back ? out[o - back] : 0;
      }
    }
  }
  return o;
}
