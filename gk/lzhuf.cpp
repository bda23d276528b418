/*
 * Encoder and decoder take one adaptive model through the same symbols, so both start from Init
 * and update it once a symbol. Compress lets the matcher feed literals and matches to a writer
 * that emits their codes. Decompress resets everything and runs ContinueDecompress, which can be
 * called again for further output. The model, ring, unfinished match and bit position carry over
 * between those calls, so the source buffer must outlive them, and a Compress in between ends the
 * decoding.
 */
#include "gk/lzhuf.h"

#include <algorithm>
#include <cstring>

#include "gk/lzhufposition.h"

namespace {

constexpr unsigned kFirstWrite = kRingSize - LZHUF::kMaxMatch;  // 4036

// Most-significant-first bit output into a bounded buffer.
class BitWriter {
 public:
  BitWriter(uint8_t* out, size_t capacity) : m_out(out), m_capacity(capacity) {}

  bool Put(uint64_t value, int count) {
    // Long codes go out in pieces of 24 bits, highest first: 30 bits as 24 and then 6. Up to 7
    // bits may be waiting in the accumulator, and 7 + 24 = 31 still fits its 32.
    while (count > 24) {
      count -= 24;
      if (!PutSmall(static_cast<uint32_t>(value >> count) & 0xFFFFFF, 24)) return false;
    }
    return PutSmall(static_cast<uint32_t>(value) & ((1u << count) - 1), count);
  }
  // Pads the last partial byte with zero bits.
  bool Finish() { return m_count == 0 || Byte(static_cast<uint8_t>(m_acc << (8 - m_count))); }
  size_t written() const { return m_written; }

 private:
  bool PutSmall(uint32_t value, int count) {
    m_acc = (m_acc << count) | value;
    m_count += count;
    while (m_count >= 8) {
      m_count -= 8;
      if (!Byte(static_cast<uint8_t>(m_acc >> m_count))) return false;
    }
    m_acc &= (1u << m_count) - 1;
    return true;
  }
  bool Byte(uint8_t b) {
    if (m_written == m_capacity) return false;
    m_out[m_written++] = b;
    return true;
  }

  uint8_t* m_out;
  size_t m_capacity;
  size_t m_written = 0;
  uint32_t m_acc = 0;
  int m_count = 0;
};

class HuffmanWriter {
 public:
  HuffmanWriter(AdaptiveHuffman& model, uint8_t* out, size_t capacity) : m_model(model), m_bits(out, capacity) {}

  bool Literal(uint8_t c) { return Symbol(c); }
  bool Match(int length, int /*position*/, int distance) {
    // A distance of 200 gives upper 3, sent as the 4-bit code 0100, and 200 & 63 = 8, sent raw as
    // 001000.
    const int upper = distance >> 6;
    return Symbol(length + LZHUF::kLengthBias) &&
           m_bits.Put(kLZHUFPositionCodes.code[upper], kLZHUFPositionCodes.length[upper]) &&
           m_bits.Put(distance & 0x3F, 6);
  }
  bool Finish() { return m_bits.Finish(); }
  size_t written() const { return m_bits.written(); }

 private:
  bool Symbol(int s) {
    int length = 0;
    // The code is taken before the update, because the decoder has to read the symbol with the
    // model as it stood before it.
    const uint64_t code = m_model.Code(s, length);
    m_model.Update(s);
    return m_bits.Put(code, length);
  }

  AdaptiveHuffman& m_model;
  BitWriter m_bits;
};

}  // namespace

void LZHUF::Init() {
  m_model.Start();
  std::memset(m_ring, 0, sizeof m_ring);
  m_writePos = kFirstWrite;
  m_copyBack = 0;
  m_copyLeft = 0;
  m_bits.Reset(nullptr, 0);
  m_haveSource = false;
}

size_t LZHUF::Compress(void* destination, size_t capacity, const void* source, size_t sourceLength) {
  Init();
  if ((!destination && capacity) || (!source && sourceLength)) return 0;
  HuffmanWriter writer(m_model, static_cast<uint8_t*>(destination), capacity);
  if (!m_matcher.Encode(static_cast<const uint8_t*>(source), sourceLength, writer) || !writer.Finish()) return 0;
  return writer.written();
}

size_t LZHUF::Decompress(void* destination, size_t destinationLength, const void* source, size_t sourceLength) {
  Init();
  if (!source && sourceLength) return 0;
  m_bits.Reset(static_cast<const uint8_t*>(source), sourceLength);
  m_haveSource = true;
  return ContinueDecompress(destination, destinationLength);
}

void LZHUF::BitReader::Refill() {
  // With 8 bytes left, a whole word goes in below the bits already held, but only the bytes that
  // fit completely are consumed. With m_count 5, that is (63 - 5) >> 3 = 7 bytes, and 5 | 56 = 61
  // bits are held. The few bits of the eighth byte that also got in are harmless: the next refill
  // ORs the same bits over them.
  if (m_pos <= m_length && m_length - m_pos >= 8) {
    uint64_t word;
    std::memcpy(&word, m_source + m_pos, 8);
    m_buffer |= __builtin_bswap64(word) >> m_count;
    m_pos += static_cast<size_t>(63 - m_count) >> 3;
    m_count |= 56;
    return;
  }
  while (m_count <= 56) {
    const uint64_t byte = m_pos < m_length ? m_source[m_pos++] : 0;
    m_buffer |= byte << (56 - m_count);
    m_count += 8;
  }
}

namespace {

// Eight bits hold the prefix code of a match distance's upper six bits and
// the start of its six raw bits; the rest of the raw bits follow.
template <class Bits>
unsigned DecodeDistance(Bits& bits) {
  unsigned i = bits.Bits(8);
  const unsigned upper = kLZHUFPositionCodes.decodeValue[i];
  // A code of L bits leaves 8 - L raw bits in the first byte, so L - 2 more complete the six. For
  // distance 200 the byte is 01000010: L is 4, two more bits (00) follow, and the low six bits
  // come to 8.
  const int more = kLZHUFPositionCodes.decodeLength[i] - 2;
  i = (i << more) | bits.Bits(more);
  return (upper << 6) | (i & 0x3F);
}

}  // namespace

size_t LZHUF::ContinueDecompress(void* destination, size_t destinationLength) {
  if (!m_haveSource || (!destination && destinationLength)) return 0;
  uint8_t* out = static_cast<uint8_t*>(destination);
  BitReader bits = m_bits;
  const unsigned start = m_writePos;  // the ring as it stands holds what lies before out[0]
  size_t o = 0;
  while (o < destinationLength) {
    if (m_copyLeft == 0) {
      const int symbol = m_model.DecodeAndUpdate(bits);
      if (symbol < 256) {
        out[o++] = static_cast<uint8_t>(symbol);
        continue;
      }
      // The stream holds the distance less one, so 0 means the byte just written. Symbol 256 gives
      // a length of 3, symbol 313 one of 60.
      m_copyBack = DecodeDistance(bits) + 1;
      m_copyLeft = static_cast<unsigned>(symbol - kLengthBias);
    }
    const size_t n = std::min<size_t>(m_copyLeft, destinationLength - o);
    const size_t back = m_copyBack;
    uint8_t* to = out + o;
    if (back <= o) {
      const uint8_t* from = to - back;
      if (back >= n)
        std::memcpy(to, from, n);
      else
        for (size_t k = 0; k < n; ++k) to[k] = from[k];  // overlapping: repeats what it writes
    } else {
      // The match starts before this call's output. With o 2, back 5 and n 6, the first three
      // bytes come from ring slots start - 3 to start - 1, the others from out[0] to out[2].
      for (size_t k = 0; k < n; ++k) {
        const size_t at = o + k;
        to[k] = at >= back ? out[at - back] : m_ring[(start + at - back) & kRingMask];
      }
    }
    o += n;
    m_copyLeft -= static_cast<unsigned>(n);
  }
  m_bits = bits;
  // The ring takes the last (up to) 4096 bytes written, where they belong.
  const size_t keep = std::min<size_t>(o, kRingSize);
  for (size_t k = o - keep; k < o;) {
    const unsigned at = static_cast<unsigned>((start + k) & kRingMask);
    // A run stops at the ring's end and goes on at slot 0: 100 bytes from slot 4036 are copied as
    // 60 and 40.
    const size_t run = std::min<size_t>(o - k, kRingSize - at);
    std::memcpy(m_ring + at, out + k, run);
    k += run;
  }
  m_writePos = static_cast<unsigned>((start + o) & kRingMask);
  return o;
}
