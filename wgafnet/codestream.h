#pragma once
// The inner loops of the message coding, shared by the stream's readers and
// writers: a code writer and a code reader that keep the position in locals
// while a value's codes go by, and store it back into the stream once.
// Only for the stream's own implementation files and its field coders
// (wgafnet/fieldcoder.h).
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "wgafnet/codingcontext.h"
#include "wgafnet/encbuf.h"

namespace encbuf_detail {

// Writes codes through a 64-bit accumulator held in a register, four bytes
// at a time, and the position in locals: stores through the byte pointer
// could otherwise alias the stream's own fields and force every step to
// reload them. The bytes come out as a run of PutByte and PutBit calls
// leaves them: the byte being filled keeps its bits and gets the new ones
// ORed in, and every byte after the written bits that those calls would
// clear (up to four past a code's first byte, one past a bit's) is cleared;
// no other byte is touched.
class CodeWriter {
 public:
  // Starts at the stream's write position, which must have room for every
  // code and bit to come (EncodeBuffer::FitsCodes).
  // Writes nowhere until assigned one that starts at a stream.
  CodeWriter() = default;
  explicit CodeWriter(const EncodeBuffer& eb) { Start(eb); }
  // The same on a writer already made, field by field (see
  // CodeReader::Start).
  void Start(const EncodeBuffer& eb) {
    m_buf = eb.m_buf;
    m_out = eb.m_ptr;
    m_end = eb.m_ptr;
    m_acc = uint64_t{eb.m_buf[eb.m_ptr]} << 56;
    m_count = eb.m_bitpos;
  }

  void Put(const CodingContext& cc, uint32_t value) {
    const uint8_t b = static_cast<uint8_t>(value);
    m_end = m_out + (m_count >> 3) + 5;  // never short of what came before: five is the widest reach
    m_acc |= (uint64_t{cc.code[b]} << 32) >> m_count;
    m_count += cc.length[b];
    if (m_count >= 32) Flush();
  }

  void Bit(bool flag) {
    const int32_t end = m_out + (m_count >> 3) + 2;
    if (end > m_end) m_end = end;
    m_acc |= uint64_t{flag} << (63 - m_count);
    if (++m_count >= 32) Flush();
  }

  // The byte the next bit goes into.
  int32_t Position() const { return m_out + (m_count >> 3); }
  // True when count codes or bits fit from here, as EncodeBuffer::FitsCodes
  // says of the stream's position.
  bool FitsCodes(int count, int32_t size) const { return int64_t{Position()} + 3 * (count - 1) + 5 < size; }

  // Writes the rest and stores the position in the stream.
  void Store(EncodeBuffer& eb) {
    // One to eight bytes: two overlapping four-byte stores, or one by one.
    const int32_t n = m_end - m_out;
    const uint64_t bytes = __builtin_bswap64(m_acc);
    uint8_t* p = m_buf + m_out;
    if (n >= 4) {
      std::memcpy(p, &bytes, 4);
      std::memcpy(p + n - 4, reinterpret_cast<const uint8_t*>(&bytes) + n - 4, 4);
    } else {
      uint64_t rest = m_acc;
      for (int32_t i = 0; i < n; ++i, rest <<= 8) p[i] = static_cast<uint8_t>(rest >> 56);
    }
    eb.m_ptr = m_out + (m_count >> 3);
    eb.m_bitpos = m_count & 7;
  }

 private:
  void Flush() {
    const uint32_t word = __builtin_bswap32(static_cast<uint32_t>(m_acc >> 32));
    std::memcpy(m_buf + m_out, &word, 4);
    m_out += 4;
    m_acc <<= 32;
    m_count -= 32;
  }

  uint8_t* m_buf = nullptr;
  int32_t m_out = 0;  // the byte at the accumulator's top
  int32_t m_end = 0;  // one past the last byte to write
  uint64_t m_acc = 0;
  int m_count = 0;  // bits in the accumulator, counted from its top; below 32 between items
};

// Reads codes through a 64-bit window of the stream held in a register
// (most significant bit next), refilled eight bytes at a time, from the
// stream's last eight bytes near its end (one by one when it is shorter),
// with zeros past it. A step looks the window's first kDecodeTableBits bits
// up in the context's table, the bits after them up in the table of the
// node they lead to for a longer code, and walks the tree for the rest of a
// code longer still. A code that reaches past the last byte fails and
// leaves the position at the end, as the bit-by-bit walk does. The steps are
// always inlined, their rare paths never, so that an update's reads keep the
// window in registers from field to field.
class CodeReader {
 public:
  // Starts at the stream's read position, which must lie inside its
  // readable bytes (EncodeBuffer::CanDecode).
  // Reads nothing until assigned one that starts at a stream.
  CodeReader() = default;
  explicit CodeReader(const EncodeBuffer& eb) { Start(eb); }
  // The same on a reader already made: its fields are set one by one (a
  // reader made aside and copied in would be read back from memory before
  // it was all written).
  void Start(const EncodeBuffer& eb) {
    m_buf = eb.m_buf;
    m_end = std::clamp(eb.m_len, 0, eb.m_size);
    m_next = eb.m_ptr;
    m_bits = 0;
    m_count = 0;
    Refill();
    const int skip = 7 - eb.m_bitpos;
    m_bits <<= skip;
    m_count -= skip;
  }

  [[gnu::always_inline]] bool Get(const CodingContext& cc, uint8_t& out) {
    if (m_count < kMaxCodeLength) {
      Refill();
      if (m_count == 0) return false;  // at the end already: nothing moves
    }
    const unsigned entry = cc.decode[m_bits >> (64 - kDecodeTableBits)];
    unsigned node = entry & 511;
    // Codes of one length: the window moves on without waiting for the
    // lookup.
    int length = cc.fixedLength;
    if (length == 0) Step(cc, entry, node, length);
    if (length > m_count) {  // past the last byte; every byte is in the window by now
      m_bits = 0;
      m_count = 0;
      return false;
    }
    m_bits <<= length;
    m_count -= length;
    out = static_cast<uint8_t>(node);
    return true;
  }

  // One raw bit; false at the end of the stream, where nothing moves.
  [[gnu::always_inline]] bool Bit(bool& flag) {
    if (m_count == 0) {
      Refill();
      if (m_count == 0) return false;
    }
    flag = (m_bits >> 63) != 0;
    m_bits <<= 1;
    --m_count;
    return true;
  }

  // The number of bits read before the position.
  int64_t BitIndex() const { return int64_t{m_next} * 8 - m_count; }

  // The position as the stream keeps it.
  void Store(EncodeBuffer& eb) const { StoreBitIndex(eb, BitIndex()); }
  // A position given as the bits read before it.
  static void StoreBitIndex(EncodeBuffer& eb, int64_t bit) {
    eb.m_ptr = static_cast<int32_t>(bit >> 3);
    eb.m_bitpos = 7 - static_cast<int32_t>(bit & 7);
  }

 private:
  void Refill() {
    if (m_end - m_next >= 8) {
      uint64_t word;
      std::memcpy(&word, m_buf + m_next, 8);
      m_bits |= __builtin_bswap64(word) >> m_count;
      m_next += (63 - m_count) >> 3;
      m_count |= 56;
      return;
    }
    RefillAtEnd();
  }

  // The last bytes, fewer than eight: in one load of the stream's last
  // eight when it has them (the bytes already read shifted out), else one
  // by one; as many as the window takes.
  [[gnu::noinline]] void RefillAtEnd() {
    const int32_t left = m_end - m_next;
    if (left <= 0) return;
    uint64_t word = 0;
    if (m_end >= 8) {
      std::memcpy(&word, m_buf + m_end - 8, 8);
      word = __builtin_bswap64(word) << (8 * (8 - left));
    } else {
      for (int32_t i = 0; i < left; ++i) word |= uint64_t{m_buf[m_next + i]} << (56 - 8 * i);
    }
    m_bits |= word >> m_count;
    const int take = std::min((64 - m_count) >> 3, left);
    m_next += take;
    m_count += 8 * take;
  }

  // The byte value and the length of a code whose first lookup gave entry:
  // the second table for a longer code, then the tree for one longer still.
  void Step(const CodingContext& cc, unsigned entry, unsigned& node, int& length) const {
    if (entry & kDecodeLongLink) {
      const int bits = static_cast<int>(entry >> 12) & 7;
      entry = cc.decodeLong[(entry & 0xFFF) + ((m_bits << kDecodeTableBits) >> (64 - bits))];
    }
    node = entry & 511;
    length = static_cast<int>(entry >> 9);
    if (node >= 256) [[unlikely]]
      WalkRest(cc, node, length);
  }

  // Codes longer than both tables reach (none of 16 bits or fewer).
  [[gnu::noinline]] void WalkRest(const CodingContext& cc, unsigned& node, int& length) const {
    while (node >= 256) {
      node = cc.tree[node - 256][(m_bits >> (63 - length)) & 1];
      ++length;
    }
  }

  const uint8_t* m_buf = nullptr;
  int32_t m_end = 0;
  int32_t m_next = 0;   // the first byte not yet in the window
  uint64_t m_bits = 0;  // the next bits, left-aligned; the bits below m_count are stream bytes or zero
  int m_count = 0;      // bits of the window still to be read
};

// A float as PutFloat codes it: the exponent in the first context, then sign
// and mantissa in the second.
inline void PutFloatCodes(CodeWriter& w, const CodingContext& first, const CodingContext& second, float value) {
  const uint32_t bits = std::bit_cast<uint32_t>(value);
  w.Put(first, (bits >> 23) & 0xFF);
  w.Put(second, (bits >> 31) << 7 | ((bits >> 16) & 0x7F));
  w.Put(second, (bits >> 8) & 0xFF);
  w.Put(second, bits & 0xFF);
}

// The float GetFloat reads from its four coded bytes.
inline float FloatFromCodes(uint8_t e, uint8_t x2, uint8_t x3, uint8_t x4) {
  return std::bit_cast<float>(uint32_t{e} << 23 | (uint32_t{x2} & 0x7F) << 16 | (uint32_t{x2} >> 7) << 31 |
                              uint32_t{x3} << 8 | x4);
}

}  // namespace encbuf_detail
