#include "lua/parametertable.h"

#include "lua/base/luanumbers.h"
#include "objects/parametermap.h"

void ReadParameterTable(lua_State* L, int index, ParameterMap& map) {
  if (lua_type(L, index) != LUA_TTABLE) return;
  if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(L) + index + 1;
  luaL_checkstack(L, 3, "definition table");
  lua_pushnil(L);
  while (lua_next(L, index)) {
    // The key is read from its own text, so next goes on from the key as
    // the table holds it.
    char keyText[32];
    char valueText[32];
    const char* key = StringOrNumberText(L, -2, keyText);
    const char* value = StringOrNumberText(L, -1, valueText);
    if (key && value) map.Set(key, value);
    lua_pop(L, 1);
  }
}
