/*
 * Reads optional text arguments without raising; a number is converted in place.
 */
#include "lua/looseargs.h"

const char* ArgText(lua_State* L, int index, size_t* length) {
  if (!lua_isstring(L, index)) {
    if (length) *length = 0;
    return nullptr;
  }
  return lua_tolstring(L, index, length);
}
