#pragma once
// Numbers from scripts as 32-bit integers, without the undefined conversion
// of NaN or out-of-range values.
#include <cmath>
#include <cstdint>
#include <lua.hpp>

// Truncated toward zero and clamped to the 32-bit range; NaN gives 0.
inline int32_t ClampToInt32(double v) {
  if (std::isnan(v)) return 0;
  if (v <= -2147483648.0) return INT32_MIN;
  if (v >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(v);
}

// The argument read leniently: a number or numeric string, anything else 0.
inline int32_t LenientInt32(lua_State* L, int index) { return ClampToInt32(lua_tonumber(L, index)); }
