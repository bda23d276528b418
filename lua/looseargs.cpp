#include "lua/looseargs.h"

#include <cmath>

const char* ArgText(lua_State* L, int index, size_t* length) {
  if (!lua_isstring(L, index)) {
    if (length) *length = 0;
    return nullptr;
  }
  return lua_tolstring(L, index, length);
}

double LooseNumber(lua_State* L, int index) { return lua_tonumber(L, index); }

int64_t TruncateToInt64(double value) {
  if (std::isnan(value)) return 0;
  // 2^63 is exact as a double; anything at or beyond it does not fit.
  if (value >= 9223372036854775808.0) return INT64_MAX;
  if (value <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(value);
}
