/*
 * Codes values into a bit stream over a fixed buffer and reads them back, as prefix codes picked
 * by a context number or as raw bits. Writing goes StartWrite, puts, FinishWrite; reading then
 * needs StartRead, because m_bitpos counts up from 0 while writing and down from 7 while reading.
 * Writers OR bits into the byte being filled, so its unwritten bits must stay zero. A put of
 * several codes writes all of them or rolls the position back, while a get that fails does not
 * return what it consumed.
 */
#include "wgafnet/encbuf.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "gk/gamelog.h"
#include "gk/gkassert.h"
#include "gk/gkmalloc.h"
#include "wgafnet/codestream.h"
#include "wgafnet/codingcontext.h"

using encbuf_detail::CodeReader;
using encbuf_detail::CodeWriter;
using encbuf_detail::FloatFromCodes;
using encbuf_detail::PutFloatCodes;

namespace {

// Contexts come from scripts too: a number outside 0-30 fails the call.
const CodingContext* Context(int context) {
  const CodingContext* c = FindCodingContext(context);
  if (!c) LogPrintf(g_game_log, "encbuf: no coding context %d\n", context);
  return c;
}

// Floats use two neighbouring contexts, the exponent's and the next one for the other bytes, so 30
// is refused here although it is valid alone.
bool ContextPair(int context) { return Context(context) && Context(context + 1); }

}  // namespace

// A null buffer or negative size becomes size 0, which makes HasRoom refuse every put.
EncodeBuffer::EncodeBuffer(uint8_t* buf, int32_t size) : m_buf(buf), m_size(buf ? std::max(size, 0) : 0) {
  StartWrite();
}

// The buffer keeps its size: this only reports, and the puts then ask HasRoom whether to go on.
void EncodeBuffer::Grow(int32_t) { GKAssertReport(__FILE__, __LINE__, "0"); }

void EncodeBuffer::StartWrite() {
  m_len = m_lastbits = m_ptr = m_bitpos = 0;
  // Only the first byte needs clearing, as each writer clears the bytes ahead of it as it goes.
  if (m_buf && m_size > 0) m_buf[0] = 0;
}

void EncodeBuffer::FinishWrite() {
  // m_lastbits counts the bits used in the last byte, 0 meaning all eight. After 19 bits m_ptr is
  // 2 and m_bitpos 3, so m_len is 3 and BitLength gives 2 * 8 + 3 = 19.
  m_len = m_ptr + (m_bitpos ? 1 : 0);
  m_lastbits = m_bitpos;
  m_ptr = 0;
}

void EncodeBuffer::StartRead() {
  m_ptr = 0;
  m_bitpos = 7;
}

int32_t EncodeBuffer::BitLength() const {
  int64_t bits = m_lastbits == 0 ? int64_t{m_len} * 8 : (int64_t{m_len} - 1) * 8 + m_lastbits;
  return static_cast<int32_t>(std::clamp<int64_t>(bits, INT32_MIN, INT32_MAX));
}

// When reading, m_bitpos is the shift of the next bit, so byte 1 with m_bitpos 5 means 8 + 2 = 10
// bits read. The gets themselves stop only at the last byte's end, not at the last written bit.
bool EncodeBuffer::HasUnreadBits() const { return int64_t{m_ptr} * 8 + 7 - m_bitpos < int64_t{BitLength()}; }

bool EncodeBuffer::HasRoom(int32_t bytes) const {
  return m_buf && m_ptr >= 0 && m_bitpos >= 0 && m_bitpos < 8 && int64_t{m_ptr} + bytes <= m_size;
}

void EncodeBuffer::Rollback(Mark mark) {
  m_ptr = mark.ptr;
  m_bitpos = mark.bitpos;
  // Bits a failed put left behind would be ORed into the next value. At m_bitpos 3 the mask's low
  // byte is 0xE0, keeping the three earlier bits; at 0 it clears the whole byte.
  if (m_buf && m_ptr >= 0 && m_ptr < m_size) m_buf[m_ptr] &= static_cast<uint8_t>(0xFF00 >> m_bitpos);
}

// Takes its bits left-aligned in the low byte of value, with zeros below them. It stores to the
// following byte even when nothing spills over, so that byte must exist. At m_bitpos 3, 0xFF puts
// 0x1F here and 0xE0 in the next.
void EncodeBuffer::EmitBits(uint32_t value, int bits) {
  m_buf[m_ptr] |= static_cast<uint8_t>(value >> m_bitpos);
  m_buf[m_ptr + 1] = static_cast<uint8_t>(value << (8 - m_bitpos));
  int32_t pos = m_bitpos + bits;
  m_ptr += pos >> 3;
  m_bitpos = pos & 7;
}

// ---- writing -------------------------------------------------------------

bool EncodeBuffer::PutByte(uint32_t value, int context) {
  const CodingContext* cc = Context(context);
  if (!cc) return false;
  // A code of up to 23 bits at bit position 7 touches four bytes; the fifth is cleared.
  if (m_ptr + 5 >= m_size) Grow(0);
  if (!HasRoom(5)) return false;
  CodeWriter w(*this);
  w.Put(*cc, value);
  w.Store(*this);
  return true;
}

bool EncodeBuffer::PutBit(int flag) {
  if (m_ptr + 1 >= m_size) Grow(0);
  if (!HasRoom(2)) return false;
  if (flag) m_buf[m_ptr] |= static_cast<uint8_t>(0x80 >> m_bitpos);
  // Clearing the next byte keeps it ready for ORing, which is why a single bit asks for two bytes
  // of room.
  m_buf[m_ptr + 1] = 0;
  if (++m_bitpos == 8) {
    m_bitpos = 0;
    ++m_ptr;
  }
  return true;
}

bool EncodeBuffer::PutShort(uint32_t value, int context) {
  Mark start = Here();
  if (PutByte(value & 0xFF, context) && PutByte((value >> 8) & 0xFF, context)) return true;
  Rollback(start);
  return false;
}

bool EncodeBuffer::PutInt(uint32_t value, int context) {
  // The silent lookup is enough here: a bad context falls through to PutByte, which logs it and
  // fails.
  const CodingContext* cc = FindCodingContext(context);
  if (cc && FitsCodes(4)) {  // no byte of it can need room: write all four at once
    CodeWriter w(*this);
    for (int shift = 0; shift < 32; shift += 8) w.Put(*cc, value >> shift);
    w.Store(*this);
    return true;
  }
  // Near the buffer's end FitsCodes assumes the longest codes; shorter ones may still fit, so each
  // byte is tried and all are undone if one fails.
  Mark start = Here();
  for (int shift = 0; shift < 32; shift += 8) {
    if (!PutByte(value >> shift, context)) {
      Rollback(start);
      return false;
    }
  }
  return true;
}

bool EncodeBuffer::PutFloatParts(uint32_t exponent, const uint32_t* parts, int count, int context) {
  if (!ContextPair(context)) return false;
  if (FitsCodes(1 + count)) {
    const CodingContext& first = g_coding_contexts[context];
    const CodingContext& second = g_coding_contexts[context + 1];
    CodeWriter w(*this);
    w.Put(first, exponent);
    for (int i = 0; i < count; ++i) w.Put(second, parts[i]);
    w.Store(*this);
    return true;
  }
  Mark start = Here();
  bool ok = PutByte(exponent, context);
  for (int i = 0; ok && i < count; ++i) ok = PutByte(parts[i], context + 1);
  if (!ok) Rollback(start);
  return ok;
}


bool EncodeBuffer::PutFloat(float value, int context) {
  if (FitsCodes(4) && FindCodingContext(context) && FindCodingContext(context + 1)) {
    CodeWriter w(*this);
    PutFloatCodes(w, g_coding_contexts[context], g_coding_contexts[context + 1], value);
    w.Store(*this);
    return true;
  }
  uint32_t bits = std::bit_cast<uint32_t>(value);
  // The exponent straddles two bytes of the float, so the sign is moved next to the upper mantissa
  // bits. For -2.5 (0xC0200000) the exponent is 128 and the parts are 0xA0, 0, 0.
  const uint32_t parts[3] = {(bits >> 31) << 7 | ((bits >> 16) & 0x7F), (bits >> 8) & 0xFF, bits & 0xFF};
  return PutFloatParts((bits >> 23) & 0xFF, parts, 3, context);
}

// Returns the number of floats written, which is 4 or 0, never a part of them.
int EncodeBuffer::PutFloat4(float a, float b, float c, float d, int context) {
  if (FitsCodes(16) && FindCodingContext(context) && FindCodingContext(context + 1)) {
    const CodingContext& first = g_coding_contexts[context];
    const CodingContext& second = g_coding_contexts[context + 1];
    CodeWriter w(*this);
    for (float f : {a, b, c, d}) PutFloatCodes(w, first, second, f);
    w.Store(*this);
    return 4;
  }
  Mark start = Here();
  if (PutFloat(a, context) && PutFloat(b, context) && PutFloat(c, context) && PutFloat(d, context)) return 4;
  Rollback(start);
  return 0;
}

bool EncodeBuffer::PutString(const char* text, int context) {
  // A null text is sent as these six characters, which a reader can't tell from a real string.
  if (!text) text = "(null)";
  Mark start = Here();
  for (const char* p = text;; ++p) {
    if (!PutByte(static_cast<unsigned char>(*p), context)) {
      Rollback(start);
      return false;
    }
    if (!*p) return true;
  }
}

bool EncodeBuffer::PutBits(const EncodeBuffer& source, int32_t firstBit, int32_t count) {
  int32_t available = std::min<int64_t>(source.BitLength(), int64_t{source.ReadableBytes()} * 8);
  // Zero for both arguments means the whole source; a zero count with any other firstBit succeeds
  // and writes nothing.
  if (firstBit == 0 && count == 0) count = std::max(available, 0);
  if (count == 0) return true;
  if (firstBit < 0 || count < 0 || int64_t{firstBit} + count > available) return false;
  if ((count + 15) / 8 + m_ptr >= m_size) Grow((count + 15) / 8 + m_ptr + 1);
  // The bytes count fills, rounded up, plus the one EmitBits touches beyond: 8 bits ask for 2, 9
  // bits for 3.
  if (!HasRoom((count + 15) / 8)) return false;

  const uint8_t* src = source.m_buf;
  int32_t srcBytes = source.ReadableBytes();
  std::vector<uint8_t> copy;
  if (&source == this) {  // appending a stream to itself reads a snapshot
    copy.assign(src, src + srcBytes);
    src = copy.data();
  }
  int32_t q = firstBit >> 3;
  int shift = firstBit & 7;
  // The 8 source bits from byte q at `shift`, zero beyond the source's bytes.
  auto take = [&](int32_t at) -> uint32_t {
    // At shift 3 the low five bits of this byte move to the top and the next byte's upper three
    // fill in below.
    uint32_t v = static_cast<uint32_t>(src[at]) << shift;
    if (shift && at + 1 < srcBytes) v |= src[at + 1] >> (8 - shift);
    return v & 0xFF;
  };
  for (int32_t i = 0; i < count / 8; ++i) EmitBits(take(q++), 8);
  // The mask keeps just the top rest bits (0xE0 for 3), since stray ones below would corrupt the
  // next put.
  if (int rest = count & 7) EmitBits(take(q) & (0xFF00u >> rest), rest);
  return true;
}

bool EncodeBuffer::PutPacket(const EncodeBuffer& source, int context) {
  int32_t n = std::clamp<int64_t>(source.BitLength(), 0, int64_t{source.ReadableBytes()} * 8);
  if (n >= 65536) {
    std::printf("Warning!  Truncating %d-bit packet to 65535 bits!\n", n);
    std::fflush(stdout);
    // The length goes ahead of the bits as a 16-bit number, so a longer packet loses its tail and
    // the call can still succeed.
    n = 65535;
  }
  if (n / 8 + m_ptr + 5 >= m_size) Grow(n / 8 + m_ptr + 6);
  Mark start = Here();
  if (!PutShort(static_cast<uint32_t>(n), context)) return false;
  if (n > 0 && !PutBits(source, 0, n)) {
    Rollback(start);
    return false;
  }
  return true;
}

// ---- reading -------------------------------------------------------------

int EncodeBuffer::GetBit() {
  // The 0 returned at the end looks like a stored 0; HasUnreadBits beforehand tells them apart.
  if (m_ptr < 0 || m_ptr >= ReadableBytes()) return 0;
  int bit = (m_buf[m_ptr] >> m_bitpos) & 1;
  if (--m_bitpos < 0) {
    m_bitpos = 7;
    ++m_ptr;
  }
  return bit;
}

bool EncodeBuffer::GetByte(uint8_t& out, int context) {
  out = 0;
  const CodingContext* cc = Context(context);
  if (!cc) return false;
  int32_t end = ReadableBytes();
  if (CanDecode()) {
    CodeReader r(*this);
    const bool ok = r.Get(*cc, out);
    // Stored on failure too: a code cut off by the end leaves the cursor there.
    r.Store(*this);
    return ok;
  }
  // A cursor outside its usual range: the plain walk, one bit at a time.
  int32_t ptr = m_ptr;
  int bitpos = m_bitpos;
  if (ptr < 0 || ptr >= end) return false;
  unsigned node = kCodingTreeRoot;
  while (node >= 256) {
    if (ptr >= end) {  // the code runs past the last byte
      m_ptr = ptr;
      m_bitpos = bitpos;
      return false;
    }
    node = cc->tree[node - 256][(m_buf[ptr] >> bitpos) & 1];
    if (--bitpos < 0) {
      bitpos = 7;
      ++ptr;
    }
  }
  m_ptr = ptr;
  m_bitpos = bitpos;
  out = static_cast<uint8_t>(node);
  return true;
}

namespace {

// Reads n coded bytes, lowest first; value holds those read before a failure.
bool GetLowFirst(EncodeBuffer& eb, uint32_t& value, int n, int context) {
  value = 0;
  const CodingContext* cc = FindCodingContext(context);
  if (cc && eb.CanDecode()) {
    // One reader serves all n bytes, so its window carries over from code to code.
    CodeReader r(eb);
    bool ok = true;
    for (int i = 0; i < n && ok; ++i) {
      uint8_t b = 0;
      ok = r.Get(*cc, b);
      value |= uint32_t{b} << (8 * i);
    }
    r.Store(eb);
    return ok;
  }
  for (int i = 0; i < n; ++i) {
    uint8_t b;
    if (!eb.GetByte(b, context)) return false;
    value |= uint32_t{b} << (8 * i);
  }
  return true;
}

}  // namespace

bool EncodeBuffer::GetShort(uint16_t& out, int context) {
  uint32_t value;
  bool ok = GetLowFirst(*this, value, 2, context);
  // Set even on failure: if 0x1234 breaks off after its first byte, out is 0x0034.
  out = static_cast<uint16_t>(value);
  return ok;
}

bool EncodeBuffer::GetInt(uint32_t& out, int context) { return GetLowFirst(*this, out, 4, context); }

float EncodeBuffer::GetFloat(int context) {
  uint8_t e, x2, x3, x4;
  if (!ContextPair(context)) return 0.0f;
  if (CanDecode()) {
    const CodingContext& first = g_coding_contexts[context];
    const CodingContext& second = g_coding_contexts[context + 1];
    CodeReader r(*this);
    const bool ok = r.Get(first, e) && r.Get(second, x2) && r.Get(second, x3) && r.Get(second, x4);
    r.Store(*this);
    if (!ok) return 0.0f;
  } else if (!GetByte(e, context) || !GetByte(x2, context + 1) || !GetByte(x3, context + 1) ||
             !GetByte(x4, context + 1)) {
    return 0.0f;
  }
  return FloatFromCodes(e, x2, x3, x4);
}

// Returns the coded length, not the stored one, so a result of size or more means the text was
// cut: "hello" into 4 bytes stores "hel" and returns 5. The stream's end closes a string just as a
// zero does. Without a buffer it only measures, still moving the cursor.
int32_t EncodeBuffer::GetString(char* buffer, int32_t size, int context) {
  bool store = buffer && size > 0;
  if (store) buffer[0] = '\0';
  if (m_ptr < 0 || m_ptr >= ReadableBytes()) return 0;
  int32_t n = 0;
  uint8_t c;
  while (GetByte(c, context) && c) {
    if (store && n < size - 1) buffer[n] = static_cast<char>(c);
    ++n;
  }
  if (store) {
    buffer[std::min(n, size - 1)] = '\0';
    buffer[size - 1] = '\0';
  }
  return n;
}

// Measures the string, then rewinds and reads it into a block of that size from gkmalloc, which
// passes to the caller. At the stream's end the result is an empty string.
char* EncodeBuffer::GetStringAlloc(int context) {
  Mark start = Here();
  int32_t slen = GetString(nullptr, 0, context);
  char* buf = static_cast<char*>(gkmalloc(static_cast<size_t>(slen) + 1));
  // The cursor is reset by hand because Rollback would also clear bits in the buffer, which still
  // have to be read.
  m_ptr = start.ptr;
  m_bitpos = start.bitpos;
  if (GetString(buf, slen + 1, context) != slen)
    GKAssertReport(__FILE__, __LINE__, "GetString(buf,slen+1,tbl) == slen");
  return buf;
}
