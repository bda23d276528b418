/*
 * Forwards each call straight to an EncodeBuffer held by reference, with one struct for writing
 * and one for reading. Neither keeps a position or pending bits of its own, so calls on the
 * wrapper and on the stream can be mixed, and the stream must outlive the wrapper. WholeFloat and
 * BitsLeft go further and work on the stream's position themselves.
 */
#pragma once
// The stream's own calls under the field coders' names, so that one piece of
// code can code a run of fields either way and the two can be compared.
#include <cstdint>

#include "wgafnet/encbuf.h"

namespace streamfields {

struct Writes {
  EncodeBuffer& s;
  bool Bit(bool flag) { return s.PutBit(flag); }
  bool Byte(uint32_t value, int context) { return s.PutByte(value, context); }
  bool Short(uint32_t value, int context) { return s.PutShort(value, context); }
  bool Int(uint32_t value, int context) { return s.PutInt(value, context); }
  bool Float(float value, int context) { return s.PutFloat(value, context); }
  bool String(const char* text, int context) { return s.PutString(text, context); }
  bool Vector(float x, float y, float z, int lengthContext, int directionContext, int lengthBits, int directionBits,
              float* ox = nullptr, float* oy = nullptr, float* oz = nullptr) {
    // The optional outputs are handed on as given, null included.
    return s.PutVector(x, y, z, lengthContext, directionContext, lengthBits, directionBits, ox, oy, oz);
  }
  bool UnitVector(float x, float y, float z, int context, int stepBits, float* ox = nullptr, float* oy = nullptr,
                  float* oz = nullptr) {
    return s.PutUnitVector(x, y, z, context, stepBits, ox, oy, oz);
  }
  bool Quaternion(float x, float y, float z, float w, int context, int stepBits, float* ox = nullptr,
                  float* oy = nullptr, float* oz = nullptr, float* ow = nullptr) {
    return s.PutQuaternion(x, y, z, w, context, stepBits, ox, oy, oz, ow);
  }
  // Nothing is held back by the calls above, so there is nothing to flush; it lets shared code end
  // a run the same way for either coder.
  void Done() {}
};

struct Reads {
  EncodeBuffer& s;
  int Bit() { return s.GetBit(); }
  bool Byte(uint8_t& out, int context) { return s.GetByte(out, context); }
  bool Short(uint16_t& out, int context) { return s.GetShort(out, context); }
  bool Int(uint32_t& out, int context) { return s.GetInt(out, context); }
  float Float(int context) { return s.GetFloat(context); }
  int32_t String(char* buffer, int32_t size, int context) { return s.GetString(buffer, size, context); }
  // The float only when its four codes are all there: they are tried, the
  // position put back, and the float read.
  bool WholeFloat(float& out, int context) {
    // m_ptr is the byte and m_bitpos the bit within it; both are needed to return to the same
    // place.
    const int32_t ptr = s.m_ptr, bit = s.m_bitpos;
    uint8_t b = 0;
    // The first code uses context and the other three context + 1, so context + 1 must be valid
    // too. The chain stops at the first code that fails.
    const bool all =
        s.GetByte(b, context) && s.GetByte(b, context + 1) && s.GetByte(b, context + 1) && s.GetByte(b, context + 1);
    // Restored in both cases: after a failure the stream stands at the start of the float and out
    // is unchanged.
    s.m_ptr = ptr;
    s.m_bitpos = bit;
    if (all) out = s.GetFloat(context);
    return all;
  }
  bool Vector(float& x, float& y, float& z, int lengthContext, int directionContext, int lengthBits,
              int directionBits) {
    return s.GetVector(x, y, z, lengthContext, directionContext, lengthBits, directionBits);
  }
  bool UnitVector(float& x, float& y, float& z, int context, int stepBits) {
    return s.GetUnitVector(x, y, z, context, stepBits);
  }
  bool Quaternion(float& x, float& y, float& z, float& w, int context, int stepBits) {
    return s.GetQuaternion(x, y, z, w, context, stepBits);
  }
  bool HasUnreadBits() const { return s.HasUnreadBits(); }
  int64_t BitsLeft() const {
    // m_bitpos counts down from 7, so 7 - m_bitpos bits of the current byte are used. With m_ptr 2
    // and m_bitpos 5, 18 bits are read, and a 24-bit stream has 6 left. The 64-bit arithmetic
    // keeps m_ptr * 8 from overflowing.
    const int64_t left = int64_t{s.BitLength()} - (int64_t{s.m_ptr} * 8 + 7 - s.m_bitpos);
    return left > 0 ? left : 0;
  }
  void Done() {}
};

}  // namespace streamfields
