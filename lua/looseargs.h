#pragma once
// The lenient argument readings of the utility libraries.
#include <cstddef>
#include <cstdint>
#include <lua.hpp>

#include "lua/base/luanumbers.h"  // the number readings these libraries share

// The argument's string value or a number's text; null for anything else
// (nil, tables, a missing argument), which counts as absent.
const char* ArgText(lua_State* L, int index, size_t* length = nullptr);
