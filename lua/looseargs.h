#pragma once
// The lenient argument readings of the utility libraries.
#include <cstddef>
#include <cstdint>
#include <lua.hpp>

// The argument's string value or a number's text; null for anything else
// (nil, tables, a missing argument), which counts as absent.
const char* ArgText(lua_State* L, int index, size_t* length = nullptr);

// A number or numeric string; anything else counts as 0.
double LooseNumber(lua_State* L, int index);

// Truncates toward zero, saturating at the 64-bit limits; NaN gives 0.
int64_t TruncateToInt64(double value);
