// Stand-in for world objects as script values (see oeobject.h).
#include "lua/oeobject.h"

void PushOEObject(lua_State* L, Object* object) {
  if (!object) {
    lua_pushnil(L);
    return;
  }
  lua_newuserdata(L, 0);
  luaL_getmetatable(L, "OEObject");
  lua_setmetatable(L, -2);
}
