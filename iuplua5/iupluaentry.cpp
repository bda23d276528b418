// The binding's functions as the scripts call them: each call is a frame of
// element code (gk/widgets/windowdisposal.h), whatever it reaches, so that
// what a callback raised in the middle of it destroys (the element being
// moved, placed or shown, its dialog, everything) stays allocated until the
// call is over.
#include "gk/widgets/windowdisposal.h"
#include "iuplua5/iuplua.h"

namespace {

int Framed(lua_State* L) {
  const auto function = *static_cast<lua_CFunction*>(lua_touserdata(L, lua_upvalueindex(1)));
  const WindowDispatchScope frame;
  return function(L);
}

}  // namespace

void iupluaPushFunction(lua_State* L, lua_CFunction function) {
  *static_cast<lua_CFunction*>(lua_newuserdata(L, sizeof(lua_CFunction))) = function;
  lua_pushcclosure(L, Framed, 1);
}
