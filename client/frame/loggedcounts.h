#pragma once
// The benchmark logs print their counts and times with %u: saturated rather
// than wrapped or undefined.
#include <cstdint>

inline unsigned U32(uint64_t v) { return v > UINT32_MAX ? UINT32_MAX : static_cast<unsigned>(v); }
inline unsigned U32(double v) {
  if (!(v > 0)) return 0;
  return v >= 4294967295.0 ? UINT32_MAX : static_cast<unsigned>(v);
}
