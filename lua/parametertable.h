#pragma once
// Definition tables as the registries take them: a Lua table's string and
// number keys with string and number values, numbers written as "%.14g" in
// the "C" locale, as the definitions' readers read them.
// Other keys and values, empty values and nested tables are left out; the
// table's metamethods are never called.
#include <lua.hpp>

class ParameterMap;

// Fills map from the table at the stack index; anything but a table adds
// nothing.
void ReadParameterTable(lua_State* L, int index, ParameterMap& map);
