#include "lua/luanumbers.h"

#include <cmath>

float CheckFloat(lua_State* L, int index) { return static_cast<float>(luaL_checknumber(L, index)); }

float LooseFloat(lua_State* L, int index) { return static_cast<float>(lua_tonumber(L, index)); }

uint32_t NumberToUint32(lua_Number value) {
  if (!std::isfinite(value)) return 0;
  // fmod is exact, so this is the low word of the truncated value for every
  // magnitude, also beyond what a 64-bit integer holds.
  double low = std::fmod(std::trunc(value), 4294967296.0);
  if (low < 0) low += 4294967296.0;
  return static_cast<uint32_t>(low);
}
