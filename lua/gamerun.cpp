#include "lua/gamerun.h"

#include <cmath>

#include "gk/runcontrol.h"

int LuaQuit(lua_State* L) {
  // The code only has to be a number; it changes nothing.
  luaL_optnumber(L, 1, 0);
  g_stop_requested.store(1, std::memory_order_release);
  return 0;
}

int LuaSetPlayerCharId(lua_State* L) {
  double id = lua_isnumber(L, 1) ? lua_tonumber(L, 1) : 0;
  // Ids outside 32 bits (and NaN) would make the conversion undefined.
  if (!(id == id)) id = 0;
  id = std::fmax(std::fmin(id, 2147483647.0), -2147483648.0);
  g_player_char_id = static_cast<int32_t>(std::trunc(id));
  return 0;
}
