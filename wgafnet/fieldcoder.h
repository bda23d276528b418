#pragma once
// One update's fields coded one after another through one code writer or
// reader, instead of each field building its own, looking its contexts up
// and storing the stream's position back: an object update of a dozen fields
// is written and read at once.
//
// The bits, the answers and the position are those of the stream's own
// Put/Get calls made in the same order. A field whose codes might need room
// the stream does not have, that names no context, or that runs past the end
// of the stream is handed to the stream's own call from where that field
// starts, which grows, refuses, logs or fails as it does. Done() (or the
// destructor) stores the position; the stream is not used otherwise until
// then. Defined here so that an update written or read in one function keeps
// the coder in registers from field to field.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "wgafnet/codestream.h"
#include "wgafnet/encbuf.h"
#include "wgafnet/msgbuf.h"
#include "wgafnet/quantsteps.h"

class FieldWriter {
 public:
  explicit FieldWriter(EncodeBuffer& eb) : m_eb(eb) {}
  FieldWriter(const FieldWriter&) = delete;
  FieldWriter& operator=(const FieldWriter&) = delete;
  ~FieldWriter() { Done(); }

  bool Bit(bool flag);
  bool Byte(uint32_t value, int context);
  bool Short(uint32_t value, int context);
  bool Int(uint32_t value, int context);
  bool Float(float value, int context);
  // Given every out pointer, the quantised writers store the value exactly
  // as a reader will decode it (the sender's copy of what it sent).
  bool Vector(float x, float y, float z, int lengthContext, int directionContext, int lengthBits, int directionBits,
              float* ox = nullptr, float* oy = nullptr, float* oz = nullptr);
  bool UnitVector(float x, float y, float z, int context, int stepBits, float* ox = nullptr, float* oy = nullptr,
                  float* oz = nullptr);
  bool Quaternion(float x, float y, float z, float w, int context, int stepBits, float* ox = nullptr,
                  float* oy = nullptr, float* oz = nullptr, float* ow = nullptr);
  // A text and its NUL; a null text is written as "(null)".
  bool String(const char* text, int context);
  // An embedded stream is the stream's own call's: its bits are copied raw.
  bool Packet(const EncodeBuffer& source, int context) {
    Done();
    return m_eb.PutPacket(source, context);
  }
  void Done();

 private:
  // Whether count codes or bits may go through the writer, which is opened
  // at the stream's position if need be; otherwise the writer is closed.
  bool Open(int count);

  EncodeBuffer& m_eb;
  encbuf_detail::CodeWriter m_writer;
  bool m_open = false;
};

class FieldReader {
 public:
  // The embedded streams' messages go through lines when given (see
  // EncodeBuffer::GetPacket).
  explicit FieldReader(EncodeBuffer& eb, GKLogRepeats* lines = nullptr) : m_eb(eb), m_lines(lines) {}
  FieldReader(const FieldReader&) = delete;
  FieldReader& operator=(const FieldReader&) = delete;
  ~FieldReader() { Done(); }

  int Bit();  // 0 at the end, without moving
  bool Byte(uint8_t& out, int context);
  // On failure the value holds the bytes read before the one that failed.
  bool Short(uint16_t& out, int context);
  bool Int(uint32_t& out, int context);
  float Float(int context);
  // A float only when the stream holds all four of its codes: else false,
  // with the position where it was and out untouched (the stream's own
  // Float reads what is there).
  bool WholeFloat(float& out, int context);
  bool Vector(float& x, float& y, float& z, int lengthContext, int directionContext, int lengthBits,
              int directionBits);
  bool UnitVector(float& x, float& y, float& z, int context, int stepBits);
  bool Quaternion(float& x, float& y, float& z, float& w, int context, int stepBits);
  // As the stream's own HasUnreadBits, at the reader's position.
  bool HasUnreadBits() const {
    return m_open ? m_reader.BitIndex() < int64_t{m_eb.BitLength()} : m_eb.HasUnreadBits();
  }
  // The bits after the position, 0 past the end.
  int64_t BitsLeft() const {
    const int64_t read = m_open ? m_reader.BitIndex() : int64_t{m_eb.m_ptr} * 8 + 7 - m_eb.m_bitpos;
    return std::max<int64_t>(0, int64_t{m_eb.BitLength()} - read);
  }
  // As the stream's own GetString: at most size - 1 bytes stored, a
  // non-empty buffer always terminated, the whole text's length answered.
  int32_t String(char* buffer, int32_t size, int context);
  // Embedded streams are the stream's own calls'.
  GKHandle<BufferedEncodeBuffer> Packet(int context) {
    Done();
    return m_eb.GetPacket(context, m_lines);
  }
  void Done();

 private:
  // Whether the reader is open at the stream's position (opening it if
  // need be); false when the position is outside the readable bytes.
  bool Open();
  // Takes the reader back to where a field started (its bit index) and
  // closes it there, for the stream's own call to read that field. Only
  // the index is kept at a field's start: a copy of the whole reader there
  // would be read back from memory before it was all written.
  void Retreat(int64_t start);
  // A float's four codes through the reader; false, with the reader closed
  // where the float starts, when they cannot be read there.
  bool FloatCodes(int context, float& out);

  EncodeBuffer& m_eb;
  GKLogRepeats* m_lines;
  encbuf_detail::CodeReader m_reader;
  bool m_open = false;
};


inline bool FieldWriter::Open(int count) {
  if (m_open) {
    if (m_writer.FitsCodes(count, m_eb.m_size)) return true;
    Done();
  }
  if (!m_eb.FitsCodes(count)) return false;
  m_writer.Start(m_eb);
  m_open = true;
  return true;
}

inline void FieldWriter::Done() {
  if (!m_open) return;
  m_writer.Store(m_eb);
  m_open = false;
}

inline bool FieldWriter::Bit(bool flag) {
  if (Open(1)) {
    m_writer.Bit(flag);
    return true;
  }
  Done();
  return m_eb.PutBit(flag);
}

inline bool FieldWriter::Byte(uint32_t value, int context) {
  const CodingContext* cc = FindCodingContext(context);
  if (cc && Open(1)) {
    m_writer.Put(*cc, value);
    return true;
  }
  Done();
  return m_eb.PutByte(value, context);
}

inline bool FieldWriter::Short(uint32_t value, int context) {
  const CodingContext* cc = FindCodingContext(context);
  if (cc && Open(2)) {
    m_writer.Put(*cc, value);
    m_writer.Put(*cc, value >> 8);
    return true;
  }
  Done();
  return m_eb.PutShort(value, context);
}

inline bool FieldWriter::Int(uint32_t value, int context) {
  const CodingContext* cc = FindCodingContext(context);
  if (cc && Open(4)) {
    for (int shift = 0; shift < 32; shift += 8) m_writer.Put(*cc, value >> shift);
    return true;
  }
  Done();
  return m_eb.PutInt(value, context);
}

inline bool FieldWriter::Float(float value, int context) {
  const CodingContext* first = FindCodingContext(context);
  const CodingContext* second = FindCodingContext(context + 1);
  if (first && second && Open(4)) {
    encbuf_detail::PutFloatCodes(m_writer, *first, *second, value);
    return true;
  }
  Done();
  return m_eb.PutFloat(value, context);
}

inline bool FieldWriter::String(const char* text, int context) {
  if (!text) text = "(null)";
  // A text longer than any message could carry goes to the stream's call,
  // so the count of codes below cannot overflow.
  constexpr size_t kLongest = 1 << 16;
  const size_t length = strnlen(text, kLongest);
  const CodingContext* cc = FindCodingContext(context);
  if (cc && length < kLongest && Open(static_cast<int>(length) + 1)) {
    for (size_t i = 0; i <= length; ++i) m_writer.Put(*cc, static_cast<unsigned char>(text[i]));
    return true;
  }
  Done();
  return m_eb.PutString(text, context);
}

inline bool FieldWriter::Vector(float x, float y, float z, int lengthContext, int directionContext, int lengthBits,
                                int directionBits, float* ox, float* oy, float* oz) {
  const encbuf_detail::VectorParts p(x, y, z);
  const encbuf_detail::TruncatedFloat length(p.length, lengthBits, false);
  uint32_t parts[3];
  const int n = length.Parts(parts);
  const bool direction = length.Value() != 0;
  const CodingContext* first = FindCodingContext(lengthContext);
  const CodingContext* second = FindCodingContext(lengthContext + 1);
  const CodingContext* cc = FindCodingContext(directionContext);
  if (first && second && (cc || !direction) && Open(1 + n + (direction ? 5 : 0))) {
    m_writer.Put(*first, length.e);
    for (int i = 0; i < n; ++i) m_writer.Put(*second, parts[i]);
    float ux = 0, uy = 0, uz = 0;
    if (direction) {
      const encbuf_detail::UnitSteps s(p.dx, p.dy, p.dz, directionBits);
      m_writer.Put(*cc, s.u);
      m_writer.Put(*cc, s.v);
      m_writer.Bit(s.sx);
      m_writer.Bit(s.sy);
      m_writer.Bit(s.sz);
      if (ox && oy && oz) s.Decode(directionBits, ux, uy, uz);
    }
    if (ox && oy && oz) {
      const float l = length.Value();
      *ox = direction ? l * ux : 0;
      *oy = direction ? l * uy : 0;
      *oz = direction ? l * uz : 0;
    }
    return true;
  }
  Done();
  return m_eb.PutVector(x, y, z, lengthContext, directionContext, lengthBits, directionBits, ox, oy, oz);
}

inline bool FieldWriter::UnitVector(float x, float y, float z, int context, int stepBits, float* ox, float* oy,
                                    float* oz) {
  const CodingContext* cc = FindCodingContext(context);
  if (cc && Open(5)) {
    const encbuf_detail::UnitSteps s(x, y, z, stepBits);
    m_writer.Put(*cc, s.u);
    m_writer.Put(*cc, s.v);
    m_writer.Bit(s.sx);
    m_writer.Bit(s.sy);
    m_writer.Bit(s.sz);
    if (ox && oy && oz) s.Decode(stepBits, *ox, *oy, *oz);
    return true;
  }
  Done();
  return m_eb.PutUnitVector(x, y, z, context, stepBits, ox, oy, oz);
}

inline bool FieldWriter::Quaternion(float x, float y, float z, float w, int context, int stepBits, float* ox,
                                    float* oy, float* oz, float* ow) {
  const CodingContext* cc = FindCodingContext(context);
  if (cc && Open(7)) {
    const encbuf_detail::QuatSteps q(x, y, z, w, stepBits);
    for (uint32_t b : q.b) m_writer.Put(*cc, b);
    for (bool sign : q.s) m_writer.Bit(sign);
    if (ox && oy && oz && ow) q.Decode(stepBits, *ox, *oy, *oz, *ow);
    return true;
  }
  Done();
  return m_eb.PutQuaternion(x, y, z, w, context, stepBits, ox, oy, oz, ow);
}

inline bool FieldReader::Open() {
  if (m_open) return true;
  if (!m_eb.CanDecode()) return false;
  m_reader.Start(m_eb);
  m_open = true;
  return true;
}

inline void FieldReader::Done() {
  if (!m_open) return;
  m_reader.Store(m_eb);
  m_open = false;
}

inline void FieldReader::Retreat(int64_t start) {
  encbuf_detail::CodeReader::StoreBitIndex(m_eb, start);
  m_open = false;
}

inline int FieldReader::Bit() {
  bool flag;
  if (Open() && m_reader.Bit(flag)) return flag;
  Done();
  return m_eb.GetBit();
}

inline bool FieldReader::Byte(uint8_t& out, int context) {
  const CodingContext* cc = FindCodingContext(context);
  if (cc && Open()) {
    const int64_t start = m_reader.BitIndex();
    if (m_reader.Get(*cc, out)) return true;
    Retreat(start);
  }
  Done();
  return m_eb.GetByte(out, context);
}

inline bool FieldReader::Short(uint16_t& out, int context) {
  const CodingContext* cc = FindCodingContext(context);
  if (cc && Open()) {
    const int64_t start = m_reader.BitIndex();
    uint8_t lo, hi;
    if (m_reader.Get(*cc, lo) && m_reader.Get(*cc, hi)) {
      out = static_cast<uint16_t>(lo | hi << 8);
      return true;
    }
    Retreat(start);
  }
  Done();
  return m_eb.GetShort(out, context);
}

inline bool FieldReader::Int(uint32_t& out, int context) {
  const CodingContext* cc = FindCodingContext(context);
  if (cc && Open()) {
    const int64_t start = m_reader.BitIndex();
    uint8_t b[4];
    if (m_reader.Get(*cc, b[0]) && m_reader.Get(*cc, b[1]) && m_reader.Get(*cc, b[2]) &&
        m_reader.Get(*cc, b[3])) {
      out = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
      return true;
    }
    Retreat(start);
  }
  Done();
  return m_eb.GetInt(out, context);
}

inline bool FieldReader::FloatCodes(int context, float& out) {
  const CodingContext* first = FindCodingContext(context);
  const CodingContext* second = FindCodingContext(context + 1);
  if (first && second && Open()) {
    const int64_t start = m_reader.BitIndex();
    uint8_t e, x2, x3, x4;
    if (m_reader.Get(*first, e) && m_reader.Get(*second, x2) && m_reader.Get(*second, x3) &&
        m_reader.Get(*second, x4)) {
      out = encbuf_detail::FloatFromCodes(e, x2, x3, x4);
      return true;
    }
    Retreat(start);
  }
  Done();
  return false;
}

inline int32_t FieldReader::String(char* buffer, int32_t size, int context) {
  const CodingContext* cc = FindCodingContext(context);
  if (cc && Open()) {
    const int64_t start = m_reader.BitIndex();
    const bool store = buffer && size > 0;
    int32_t n = 0;
    uint8_t c;
    while (m_reader.Get(*cc, c)) {
      if (c == 0) {
        if (store) {
          buffer[std::min(n, size - 1)] = '\0';
          buffer[size - 1] = '\0';
        }
        return n;
      }
      if (store && n < size - 1) buffer[n] = static_cast<char>(c);
      ++n;
    }
    // Cut short: the stream's call reads it again from its start.
    Retreat(start);
  }
  Done();
  return m_eb.GetString(buffer, size, context);
}

inline float FieldReader::Float(int context) {
  float out;
  return FloatCodes(context, out) ? out : m_eb.GetFloat(context);
}

inline bool FieldReader::WholeFloat(float& out, int context) {
  if (FloatCodes(context, out)) return true;
  // The stream's own calls: the four codes tried, the position put back,
  // the float read only when they were all there.
  const int32_t ptr = m_eb.m_ptr;
  const int32_t bit = m_eb.m_bitpos;
  uint8_t code = 0;
  const bool whole = m_eb.GetByte(code, context) && m_eb.GetByte(code, context + 1) &&
                     m_eb.GetByte(code, context + 1) && m_eb.GetByte(code, context + 1);
  m_eb.m_ptr = ptr;
  m_eb.m_bitpos = bit;
  if (!whole) return false;
  out = m_eb.GetFloat(context);
  return true;
}

inline bool FieldReader::Vector(float& x, float& y, float& z, int lengthContext, int directionContext, int lengthBits,
                                int directionBits) {
  const CodingContext* first = FindCodingContext(lengthContext);
  const CodingContext* second = FindCodingContext(lengthContext + 1);
  const CodingContext* cc = FindCodingContext(directionContext);
  if (first && second && Open()) {
    const int64_t start = m_reader.BitIndex();
    const int k = encbuf_detail::MantissaBits(lengthBits);
    uint8_t e, x2, x3 = 0, x4 = 0;
    if (m_reader.Get(*first, e) && m_reader.Get(*second, x2) && (k <= 8 || m_reader.Get(*second, x3)) &&
        (k <= 16 || m_reader.Get(*second, x4))) {
      const float length = encbuf_detail::TruncatedFromCodes(e, x2, x3, x4, false);
      if (length == 0) {
        x = y = z = 0;
        return true;
      }
      uint8_t u, v;
      bool sx, sy, sz;
      if (cc && m_reader.Get(*cc, u) && m_reader.Get(*cc, v) && m_reader.Bit(sx) && m_reader.Bit(sy) &&
          m_reader.Bit(sz)) {
        float ux, uy, uz;
        encbuf_detail::UnitSteps(u, v, sx, sy, sz).Decode(directionBits, ux, uy, uz);
        x = length * ux;
        y = length * uy;
        z = length * uz;
        return true;
      }
    }
    Retreat(start);
  }
  Done();
  return m_eb.GetVector(x, y, z, lengthContext, directionContext, lengthBits, directionBits);
}

inline bool FieldReader::UnitVector(float& x, float& y, float& z, int context, int stepBits) {
  const CodingContext* cc = FindCodingContext(context);
  if (cc && Open()) {
    const int64_t start = m_reader.BitIndex();
    uint8_t u, v;
    bool sx, sy, sz;
    if (m_reader.Get(*cc, u) && m_reader.Get(*cc, v) && m_reader.Bit(sx) && m_reader.Bit(sy) &&
        m_reader.Bit(sz)) {
      encbuf_detail::UnitSteps(u, v, sx, sy, sz).Decode(stepBits, x, y, z);
      return true;
    }
    Retreat(start);
  }
  Done();
  return m_eb.GetUnitVector(x, y, z, context, stepBits);
}

inline bool FieldReader::Quaternion(float& x, float& y, float& z, float& w, int context, int stepBits) {
  const CodingContext* cc = FindCodingContext(context);
  if (cc && Open()) {
    const int64_t start = m_reader.BitIndex();
    uint8_t b[3];
    bool sign[4];
    if (m_reader.Get(*cc, b[0]) && m_reader.Get(*cc, b[1]) && m_reader.Get(*cc, b[2]) && m_reader.Bit(sign[0]) &&
        m_reader.Bit(sign[1]) && m_reader.Bit(sign[2]) && m_reader.Bit(sign[3])) {
      encbuf_detail::QuatSteps q;
      for (int i = 0; i < 3; ++i) q.b[i] = b[i];
      for (int i = 0; i < 4; ++i) q.s[i] = sign[i];
      q.Decode(stepBits, x, y, z, w);
      return true;
    }
    Retreat(start);
  }
  Done();
  return m_eb.GetQuaternion(x, y, z, w, context, stepBits);
}
