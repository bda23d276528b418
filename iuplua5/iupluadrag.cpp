// iup.DoDragDrop and iup.CancelDragDrop over the native layer's drag.
#include "gk/gamelog.h"
#include "iup/kodrag.h"
#include "iup/komap.h"
#include "iuplua5/iuplua.h"
#include "iuplua5/iupluaopen.h"
#include "lua/base/luamainthread.h"
#include "lua/base/luanumbers.h"

namespace {

// A drag needs the source's widget: an element that is not mapped starts
// none (logged).
int DoDragDrop(lua_State* L) {
  Ihandle* source = iupluaCheckIhandle(L, 2);
  const int32_t effects = ClampToInt32(LooseNumber(L, 3));
  if (!source->native) {
    LogPrintf(g_game_log, "iup.DoDragDrop: the source element is not mapped\n");
  } else {
    lua_pushvalue(L, 1);
    const int reference = luaL_ref(L, LUA_REGISTRYINDEX);
    // The drag outlives the call: it keeps the main thread, not a
    // coroutine that may be collected before the drag ends.
    koStartDrag(LuaMainThread(L), reference, koWidgetKey(source->native), effects);
  }
  lua_pushvalue(L, lua_gettop(L));
  return 1;
}

int CancelDragDrop(lua_State*) {
  koCancelDragDrop();
  return 0;
}

}  // namespace

const luaL_Reg kIupluaDragFunctions[] = {
    {"DoDragDrop", DoDragDrop},
    {"CancelDragDrop", CancelDragDrop},
    {nullptr, nullptr},
};
