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

}  // namespace widgetprop
