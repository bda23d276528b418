#pragma once
// A window property's value arrives as an untyped pointer to the caller's
// int or float; copying it out avoids reading through a mistyped pointer.
#include <cstdint>
#include <cstring>

namespace widgetprop {

inline int32_t ReadInt(const void* value) {
  int32_t i = 0;
  std::memcpy(&i, value, sizeof i);
  return i;
}

inline float ReadFloat(const void* value) {
  float f = 0;
  std::memcpy(&f, value, sizeof f);
  return f;
}

// A string property arrives as a pointer to the caller's char pointer.
inline const char* ReadString(const void* value) { return *static_cast<const char* const*>(value); }

// A colour property is read into the caller's block of four floats, which
// the out pointer points to (nothing for a null block).
inline void PutBlock(void* out, const float* colour) {
  float* block = *static_cast<float**>(out);
  if (block) std::memcpy(block, colour, 4 * sizeof(float));
}

}  // namespace widgetprop
