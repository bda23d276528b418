#pragma once
// The bit stream that carries every protocol message, game event, object
// state and script buffer. Bits go most significant first with no alignment;
// each byte value is written as its code in one of the 31 coding contexts
// (wgafnet/codingcontext.h), larger values are made of coded bytes, and whole
// streams can be embedded raw behind a coded bit count.
//
// The fields are public: the transport, the fragment code and the demo player
// look at and set lengths and cursors directly. While writing, m_ptr is the
// byte being filled and m_bitpos the bits of it already used (0-7); while
// reading, m_bitpos is the next bit, from 7 (most significant) down to 0.
//
// A write that does not fit a stream that cannot grow is reported (the grow
// slot's assertion) and refused whole: a multi-byte value is never half
// written. Reads never go past m_len (nor past m_size); they fail instead.
#include <cstdint>

#include "gk/gkhandle.h"

class GKLogRepeats;

class BufferedEncodeBuffer;  // wgafnet/msgbuf.h

class EncodeBuffer {
 public:
  uint8_t* m_buf = nullptr;  // not owned by this class
  int32_t m_size = 0;        // capacity of m_buf in bytes
  int32_t m_len = 0;         // bytes in the stream, counting a partly used last byte
  int32_t m_lastbits = 0;    // bits used in the last byte, 1-7; 0 = full
  int32_t m_ptr = 0;
  int32_t m_bitpos = 0;

  EncodeBuffer() = default;
  // An empty stream over the caller's storage, ready for writing.
  EncodeBuffer(uint8_t* buf, int32_t size);
  EncodeBuffer(const EncodeBuffer&) = delete;
  EncodeBuffer& operator=(const EncodeBuffer&) = delete;
  virtual ~EncodeBuffer() = default;

  // Makes room for at least `bytes` bytes; 0 asks for one doubling. A plain
  // stream cannot grow: this reports a broken invariant.
  virtual void Grow(int32_t bytes);

  // Length 0, both cursors 0, first byte cleared.
  void StartWrite();
  // Turns the write position into the length and rewinds the byte cursor.
  void FinishWrite();
  // Read position at the first bit.
  void StartRead();

  int32_t BitLength() const;
  bool HasUnreadBits() const;
  // True when count codes or raw bits can be written one after another
  // without any of them needing room: no growth and no refusal can happen on
  // the way. (A code of up to 23 bits moves the position at most three
  // bytes, and writes five bytes from where it starts.)
  bool FitsCodes(int count) const {
    return m_buf && m_ptr >= 0 && m_bitpos >= 0 && m_bitpos < 8 && int64_t{m_ptr} + 3 * (count - 1) + 5 < m_size;
  }
  // True when the read position lies inside the stream's readable bytes.
  bool CanDecode() const { return m_ptr >= 0 && m_ptr < ReadableBytes() && m_bitpos >= 0 && m_bitpos < 8; }

  // ---- writing (true when written) ----
  bool PutByte(uint32_t value, int context);  // the low 8 bits
  bool PutBit(int flag);
  bool PutShort(uint32_t value, int context);  // low byte first
  bool PutInt(uint32_t value, int context);    // lowest byte first
  // The exponent in context, then sign with mantissa bits 22-16, bits 15-8
  // and bits 7-0 in context + 1.
  bool PutFloat(float value, int context);
  int PutFloat4(float a, float b, float c, float d, int context);  // 4, or 0 when refused
  // The bytes and the NUL; a null text is written as "(null)".
  bool PutString(const char* text, int context);
  // count raw bits of source from bit firstBit; (0, 0) means all of them.
  bool PutBits(const EncodeBuffer& source, int32_t firstBit, int32_t count);
  // The source's bit length as a 16-bit value, then its bits raw; more than
  // 65535 bits are cut to 65535 with a warning.
  bool PutPacket(const EncodeBuffer& source, int context);

  // ---- reading (0 or false when the stream runs out) ----
  int GetBit();  // 0 at the end, without moving
  bool GetByte(uint8_t& out, int context);
  // On failure the value holds the bytes read before the one that failed.
  bool GetShort(uint16_t& out, int context);
  bool GetInt(uint32_t& out, int context);
  float GetFloat(int context);  // 0.0 when any byte fails
  // Reads a string to its NUL; stores at most size - 1 bytes and always
  // terminates a non-empty buffer. Returns the whole string's length (the
  // bytes decoded when the stream ends first); a null buffer measures.
  int32_t GetString(char* buffer, int32_t size, int context);
  // A gkmalloc'd copy of the next string; the caller frees it.
  char* GetStringAlloc(int context);
  // An embedded stream into dest, which is grown when it can be. A stream
  // that cannot be read is logged as GetPacket logs it.
  bool GetPacketInto(EncodeBuffer& dest, int context, GKLogRepeats* lines = nullptr);
  // An embedded stream in a new buffer of its own, read position at its
  // start; an empty handle when it cannot be read, and then nothing of this
  // stream is left unread. A stream that cannot be read is logged; with
  // lines (the book of the connection or session it came from), the first
  // of each kind only, then a count.
  GKHandle<BufferedEncodeBuffer> GetPacket(int context, GKLogRepeats* lines = nullptr);
  // An embedded stream with its count in context 15, into a dest that is
  // not grown.
  bool GetPacketControl(EncodeBuffer& dest);

  // ---- quantised values ----
  // Each writer, given every out pointer, stores the value exactly as a
  // reader will decode it.
  bool PutTruncatedFloat(float value, int context, int mantissaBits, bool signedLayout, float* out = nullptr);
  float GetTruncatedFloat(int context, int mantissaBits, bool signedLayout);
  bool PutUnitVector(float x, float y, float z, int context, int stepBits, float* ox = nullptr, float* oy = nullptr,
                     float* oz = nullptr);
  // On failure the outputs are left as they were.
  bool GetUnitVector(float& x, float& y, float& z, int context, int stepBits);
  bool PutVector(float x, float y, float z, int lengthContext, int directionContext, int lengthBits, int directionBits,
                 float* ox = nullptr, float* oy = nullptr, float* oz = nullptr);
  // On failure the result is (0, 0, 0).
  bool GetVector(float& x, float& y, float& z, int lengthContext, int directionContext, int lengthBits,
                 int directionBits);
  bool PutQuaternion(float x, float y, float z, float w, int context, int stepBits, float* ox = nullptr,
                     float* oy = nullptr, float* oz = nullptr, float* ow = nullptr);
  // On failure the outputs are left as they were.
  bool GetQuaternion(float& x, float& y, float& z, float& w, int context, int stepBits);

 protected:
  // Bytes of m_buf that may be read: m_len, bounded by the storage.
  int32_t ReadableBytes() const { return m_buf ? (m_len < 0 ? 0 : m_len < m_size ? m_len : m_size) : 0; }

 private:
  struct Mark {
    int32_t ptr;
    int32_t bitpos;
  };
  Mark Here() const { return {m_ptr, m_bitpos}; }
  // Takes the write position back to a mark, clearing what was written after it.
  void Rollback(Mark mark);
  bool HasRoom(int32_t bytes) const;
  // Appends the top `bits` bits of value (its other bits are 0).
  void EmitBits(uint32_t value, int bits);
  // Step 5 and 6 of reading an embedded stream: copies `bytes` bytes from the
  // read position into dest and leaves the read position after n bits.
  void CopyEmbedded(uint8_t* dest, int32_t bytes, int32_t lastbits);
  // Reads an embedded stream's bit count, and checks that its bytes are
  // there; the messages are logged when `verbose`.
  bool ReadEmbeddedCount(int context, int32_t& bytes, int32_t& lastbits, bool verbose, GKLogRepeats* lines = nullptr);
  bool PutFloatParts(uint32_t exponent, const uint32_t* parts, int count, int context);
};

// The value PutTruncatedFloat writes for value, without writing it.
float QuantizeFloat(float value, int mantissaBits, bool signedLayout);
// The values PutUnitVector, PutVector and PutQuaternion write, without writing them.
void QuantizeUnitVector(float x, float y, float z, float& ox, float& oy, float& oz, int stepBits);
void QuantizeVector(float x, float y, float z, float& ox, float& oy, float& oz, int lengthBits, int directionBits);
void QuantizeQuaternion(float x, float y, float z, float w, float& ox, float& oy, float& oz, float& ow, int stepBits);
