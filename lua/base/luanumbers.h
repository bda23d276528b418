#pragma once
// Script numbers as the engine's floats and 32-bit integers.
#include <cmath>
#include <cstdint>
#include <lua.hpp>

// A checked number (a number or numeric string, else Lua's argument error
// "number expected, got <type>") narrowed to a float.
float CheckFloat(lua_State* L, int index);

// A loose number: a number or numeric string, anything else counts as 0;
// narrowed to a float.
float LooseFloat(lua_State* L, int index);

// The number truncated toward zero, its low 32 bits taken as unsigned: -1
// gives 0xFFFFFFFF and 2^32 + 5 gives 5. Values without a low part (NaN and
// the infinities) give 0.
uint32_t NumberToUint32(lua_Number value);

// Helpers of the value classes' methods, returning their result counts:
// push a float as a number; set a component from a checked number at index 1; and the
// assignment of a field (key at index 1, loose number at index 2), whose key
// picks the component by its first character among letters (slots in the
// same order). Keys without text or with another first character are ignored.
int PushFloat(lua_State* L, float value);
int SetComponent(lua_State* L, float& slot);
int AssignComponentByKey(lua_State* L, const char* letters, float* const slots[]);

// A number or numeric string; anything else counts as 0.
double LooseNumber(lua_State* L, int index);

// Truncated toward zero and clamped to the 32-bit range; NaN gives 0.
inline int32_t ClampToInt32(double v) {
  if (std::isnan(v)) return 0;
  if (v <= -2147483648.0) return INT32_MIN;
  if (v >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(v);
}

// The argument read leniently: a number or numeric string, anything else 0.
inline int32_t LenientInt32(lua_State* L, int index) { return ClampToInt32(lua_tonumber(L, index)); }

// Truncates toward zero, saturating at the 64-bit limits; NaN gives 0.
int64_t TruncateToInt64(double value);

// A string value as it is; a number as the text Lua gives it in the "C"
// locale ("%.14g"), written into the buffer, whatever locale a script has
// set; null for any other value. The value on the stack is not converted.
const char* StringOrNumberText(lua_State* L, int index, char (&buffer)[32]);

// The same for an argument that must be a string or a number, for a text the
// program writes where numbers are read back or a peer reads them: anything
// else is Lua's argument error "string expected, got <type>".
const char* CheckStringOrNumberText(lua_State* L, int index, char (&buffer)[32]);

// For bytes handed on as they are (a request's body, a header, an upload):
// a number in the slot is replaced by its "C" locale text ("%.14g"), then
// the slot's bytes and length as lua_tolstring gives them (null for a value
// that is neither string nor number).
const char* NumberAsCText(lua_State* L, int index, size_t* length);
