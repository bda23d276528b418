/*
 * Gives scripts bitwise operations on Lua numbers. Each function converts its arguments to 32-bit
 * integers, computes in C++ and pushes the result back as a number. Results are unsigned, from 0
 * to 4294967295, except that arshift works on a signed value and can return a negative one.
 */
#include "lua/bitlib.h"

#include <cmath>
#include <cstdint>

#include "lua/base/luanumbers.h"
#include "lua/base/luaregister.h"
#include "lua/scriptlibraries.h"

namespace {

uint32_t CheckUint32(lua_State* L, int index) { return NumberToUint32(luaL_checknumber(L, index)); }

int PushUint32(lua_State* L, uint32_t value) {
  lua_pushnumber(L, value);
  return 1;
}

// Folds every argument (at least one) with op.
template <class Op>
int Fold(lua_State* L, Op op) {
  // The first argument is the starting value, so a single one comes back merely converted, and
  // none raises an argument error. For bor(1, 2, 4) the result goes 1, 3, 7.
  uint32_t result = CheckUint32(L, 1);
  const int count = lua_gettop(L);
  for (int i = 2; i <= count; ++i) result = op(result, CheckUint32(L, i));
  return PushUint32(L, result);
}

int BitOr(lua_State* L) {
  return Fold(L, [](uint32_t a, uint32_t b) { return a | b; });
}
int BitXor(lua_State* L) {
  return Fold(L, [](uint32_t a, uint32_t b) { return a ^ b; });
}
int BitNot(lua_State* L) { return PushUint32(L, ~CheckUint32(L, 1)); }

// Shifting a 32-bit value by 32 or more is undefined in C++, so the count wraps: 33 shifts by 1,
// 32 by 0.
int ShiftCount(lua_State* L) { return static_cast<int>(CheckUint32(L, 2) & 31); }

int LeftShift(lua_State* L) {
  const uint32_t a = CheckUint32(L, 1);
  return PushUint32(L, a << ShiftCount(L));
}
int RightShift(lua_State* L) {
  const uint32_t a = CheckUint32(L, 1);
  return PushUint32(L, a >> ShiftCount(L));
}

// The value truncated straight to a signed 32-bit integer; what does not fit
// (NaN included) becomes the smallest one, as the processor's conversion does.
int32_t NumberToInt32Saturated(lua_Number value) {
  const double t = std::trunc(value);
  // Written as a negated range test because comparisons with NaN are false.
  if (!(t >= -2147483648.0 && t <= 2147483647.0)) return INT32_MIN;
  return static_cast<int32_t>(t);
}

int ArithmeticRightShift(lua_State* L) {
  const int32_t a = NumberToInt32Saturated(luaL_checknumber(L, 1));
  // The signed operand keeps its sign: -8 shifted by 1 gives -4.
  lua_pushnumber(L, a >> ShiftCount(L));
  return 1;
}

const luaL_Reg kBitFunctions[] = {
    {"band", LuaBitAnd},
    {"bor", BitOr},
    {"bxor", BitXor},
    {"bnot", BitNot},
    {"lshift", LeftShift},
    {"rshift", RightShift},
    {"arshift", ArithmeticRightShift},
    {nullptr, nullptr},
};

}  // namespace

int LuaBitAnd(lua_State* L) {
  return Fold(L, [](uint32_t a, uint32_t b) { return a & b; });
}

void RegisterBitLibrary(lua_State* L) { LuaRegisterLibrary(L, "bit", kBitFunctions); }
