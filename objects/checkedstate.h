#pragma once
// Reading a received state field by field, each read telling whether the
// state held the whole field: a state cut short is noticed before any of it
// is applied.
#include <algorithm>
#include <cstdint>

#include "gk/gkvector.h"
#include "wgafnet/encbuf.h"

namespace checkedstate {

// The bits not yet read.
inline int64_t BitsLeft(const EncodeBuffer& buffer) {
  const int64_t read = int64_t{buffer.m_ptr} * 8 + 7 - buffer.m_bitpos;
  return std::max<int64_t>(0, int64_t{buffer.BitLength()} - read);
}

// A float of four coded bytes (the first in context, the rest in context
// + 1); false, and the cursor where it was, when the state ends first.
inline bool Float(EncodeBuffer& buffer, float& out, int context) {
  const int32_t ptr = buffer.m_ptr;
  const int32_t bit = buffer.m_bitpos;
  uint8_t byte = 0;
  const bool whole = buffer.GetByte(byte, context) && buffer.GetByte(byte, context + 1) &&
                     buffer.GetByte(byte, context + 1) && buffer.GetByte(byte, context + 1);
  buffer.m_ptr = ptr;
  buffer.m_bitpos = bit;
  if (!whole) return false;
  out = buffer.GetFloat(context);
  return true;
}

inline bool Floats(EncodeBuffer& buffer, Float3& out, int context) {
  return Float(buffer, out.x, context) && Float(buffer, out.y, context) && Float(buffer, out.z, context);
}

inline bool Bit(EncodeBuffer& buffer, int& out) {
  if (BitsLeft(buffer) < 1) return false;
  out = buffer.GetBit();
  return true;
}

}  // namespace checkedstate
