#pragma once
// Reading a received state field by field through one field reader, each
// read telling whether the state held the whole field: a state cut short is
// noticed before any of it is applied.
#include "gk/gkvector.h"
#include "wgafnet/fieldcoder.h"

namespace checkedstate {

// Three whole floats (FieldReader::WholeFloat); false when the state ends
// first, the floats read before then consumed.
inline bool Floats(FieldReader& in, Float3& out, int context) {
  return in.WholeFloat(out.x, context) && in.WholeFloat(out.y, context) && in.WholeFloat(out.z, context);
}

inline bool Bit(FieldReader& in, int& out) {
  if (in.BitsLeft() < 1) return false;
  out = in.Bit();
  return true;
}

}  // namespace checkedstate
