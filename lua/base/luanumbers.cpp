#include "lua/base/luanumbers.h"

#include <cmath>
#include <cstring>

#include "platform/cnumbers.h"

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

int PushFloat(lua_State* L, float value) {
  lua_pushnumber(L, value);
  return 1;
}

int SetComponent(lua_State* L, float& slot) {
  slot = CheckFloat(L, 1);
  return 0;
}

int AssignComponentByKey(lua_State* L, const char* letters, float* const slots[]) {
  const int type = lua_type(L, 1);
  if (type != LUA_TSTRING && type != LUA_TNUMBER) return 0;
  const char first = lua_tostring(L, 1)[0];
  const char* found = first ? std::strchr(letters, first) : nullptr;
  if (found) *slots[found - letters] = LooseFloat(L, 2);
  return 0;
}

double LooseNumber(lua_State* L, int index) { return lua_tonumber(L, index); }

int64_t TruncateToInt64(double value) {
  if (std::isnan(value)) return 0;
  // 2^63 is exact as a double; anything at or beyond it does not fit.
  if (value >= 9223372036854775808.0) return INT64_MAX;
  if (value <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(value);
}

const char* StringOrNumberText(lua_State* L, int index, char (&buffer)[32]) {
  switch (lua_type(L, index)) {
    case LUA_TSTRING:
      return lua_tostring(L, index);
    case LUA_TNUMBER:
      plat::CFormat(buffer, sizeof buffer, "%.14g", lua_tonumber(L, index));
      return buffer;
    default:
      return nullptr;
  }
}

const char* NumberAsCText(lua_State* L, int index, size_t* length) {
  // A slot counted from the top names another one once a value is pushed.
  if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(L) + index + 1;
  if (lua_type(L, index) == LUA_TNUMBER) {
    char buffer[32];
    plat::CFormat(buffer, sizeof buffer, "%.14g", lua_tonumber(L, index));
    lua_pushstring(L, buffer);
    lua_replace(L, index);
  }
  return lua_tolstring(L, index, length);
}

const char* CheckStringOrNumberText(lua_State* L, int index, char (&buffer)[32]) {
  const char* text = StringOrNumberText(L, index, buffer);
  return text ? text : luaL_checkstring(L, index);
}
