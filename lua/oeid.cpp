#include "lua/oeid.h"

#include <cmath>
#include <cstdint>

#include "objectengine/oe.h"

int LuaOESetID(lua_State* L) {
  double id = luaL_checknumber(L, 1);
  // Out of range, infinite and NaN would make the conversion undefined; the
  // id is the low 16 bits of the integral part.
  if (!std::isfinite(id)) id = 0;
  id = std::fmod(std::trunc(id), 65536.0);
  if (id < 0) id += 65536.0;
  if (g_object_engine) g_object_engine->SetLocalOwner(static_cast<uint16_t>(id));
  return 0;
}

int LuaOEGetID(lua_State* L) {
  lua_pushnumber(L, g_object_engine ? g_object_engine->m_LocalOwner : 0);
  return 1;
}
