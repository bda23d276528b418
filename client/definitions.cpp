// Stand-in for the definitions at session start (see definitions.h).
#include "client/definitions.h"

#include "gk/gamelog.h"
#include "gk/standins.h"
#include "lua/luapcall.h"
#include "objectengine/objectmanager.h"
#include "objects/dynamicclassmgr.h"

int LoadDefinitions(bool) {
  NoteStandInCall("LoadDefinitions");
  // The registry is attached before the data script runs. The bool argument has no effect here.
  if (g_object_manager) g_object_manager->m_ClassDefs = &TheDynamicClassMGR();
  if (LuaState) {
    const int top = lua_gettop(LuaState);
    RunLuaScript("lua/datagen/makeobjtable_direct.lua");
    // Drops whatever the script run left on the stack, so the caller's stack height is unchanged.
    lua_settop(LuaState, top);
    LogPrintfLevel(g_game_log, 1, "object tables loaded.\n");
  }
  return 1;
}
