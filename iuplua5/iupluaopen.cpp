// The toolkit's start-up and shutdown inside the Lua state.
#include "iuplua5/iupluaopen.h"

#include <cstdio>
#include <map>

#include "gk/widgets/windowdisposal.h"
#include "iup/idlglist.h"
#include "iup/itree.h"
#include "iup/iup.h"
#include "iup/kodrag.h"
#include "iup/komaps.h"
#include "iuplua5/iupcontrols.h"
#include "iuplua5/iuplua.h"
#include "iuplua5/iupluafunctions.h"
#include "iuplua5/iupluakeys.h"
#include "iuplua5/iupluascanf.h"
#include "lua/base/luaload.h"
#include "lua/base/luamainthread.h"
#include "lua/base/luaregister.h"
#include "lua/scriptlibraries.h"

namespace {

const luaL_Reg kScanf[] = {{"Scanf", iupluaScanf}, {nullptr, nullptr}};

// Runs one toolkit script with the current globals; a failure is printed
// and start-up goes on.
void RunStartupScript(lua_State* L, const char* name) {
  int status = LuaLoadFile(L, name);
  if (status == 0) status = lua_pcall(L, 0, LUA_MULTRET, 0);
  if (status != 0) {
    const char* message = lua_tostring(L, -1);
    std::printf("lua error: %s\n", message ? message : "(error with no message)");
    std::fflush(stdout);
    lua_pop(L, 1);
  }
}

int NewHandleClass(lua_State* L) {
  lua_pushcfunction(L, iupluaNewClass);
  lua_pushstring(L, kIupHandleClass);
  lua_call(L, 1, 0);
  return 0;
}

// Enters the functions into the table on top. Names sharing one function
// get one and the same Lua value (each push of a C function makes a new
// one), so the scripts may compare them.
void RegisterAll(lua_State* L, const luaL_Reg* functions, std::map<lua_CFunction, const char*>& first) {
  for (const luaL_Reg* f = functions; f->name; ++f) {
    iupluaNoteFunction(f->name);
    auto [at, added] = first.emplace(f->func, f->name);
    if (added)
      iupluaPushFunction(L, f->func);
    else
      lua_getfield(L, -1, at->second);
    lua_setfield(L, -2, f->name);
  }
}

}  // namespace

void iupluaOpen(lua_State* L) {
  lua_newtable(L);
  std::map<lua_CFunction, const char*> first;
  for (const luaL_Reg* list : {kIupluaElementFunctions, kIupluaShowFunctions, kScanf, kIupluaCoreFunctions,
                               kIupluaFontFunctions, kIupluaDragFunctions})
    RegisterAll(L, list, first);
  lua_newtable(L);
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, -2);
  lua_setglobal(L, "iup");

  iupluaChangeEnv(L);
  const int saved = lua_gettop(L);
  // A script that put something else under the class's name only loses
  // the class; start-up goes on.
  lua_pushcfunction(L, NewHandleClass);
  if (lua_pcall(L, 0, 0, 0) != 0) lua_pop(L, 1);
  // The program's one state, never a coroutine: the collector may free a
  // coroutine while elements and callbacks still name it.
  IupSetGlobal("_IUP_LUA_DEFAULT_STATE", reinterpret_cast<const char*>(LuaMainThread(L)));
  RunStartupScript(L, "lua/iup/iuplua.lua");
  RunStartupScript(L, "lua/iup/constants.lua");
  iupluaRestoreEnv(L, saved);

  iupluaOpenStandardElements(L);
}

// The toolkit needs the native layer's maps, which the shell makes first:
// without them no element would ever count as live. A state made without
// them (a tool's, another subsystem's test) quietly gets an empty table iup.
// Called from a coroutine (a script's ResetIup), the toolkit still opens on
// the main thread, the one state its elements and callbacks may keep.
void OpenIupLibraries(lua_State* L) {
  L = LuaMainThread(L);
  if (!s_livehandles) {
    lua_newtable(L);
    lua_setglobal(L, "iup");
    return;
  }
  IupOpen();
  IupNavmapOpen();
  IupTreeOpen();
  IupProgressbarOpen();
  IupModelviewOpen();
  IupRadarOpen();
  IupJoystickOpen();
  IupMatrixOpen();
  IupSboxOpen();
  IupCboxOpen();
  IupTabsOpen();

  iupluaOpen(L);

  iupluaChangeEnv(L);
  const int saved = lua_gettop(L);
  iupluaRegisterKeys(L);
  iupluaRestoreEnv(L, saved);

  iupluaImageIOOpen(L);
  iupluaTreeOpen(L);
  iupluaNavmapOpen(L);
  iupluaControlsOpen(L);
}

// Every element goes, not only the dialogs: a lone element would outlive
// the classes and registries it refers to.
void CloseIupLibraries(lua_State* L) {
  // A frame of element code: what the destructions raise (held focus
  // callbacks) may end anything, and nothing goes before the close is over.
  const WindowDispatchScope frame;
  L = LuaMainThread(L);
  koForgetDrag(L);
  for (Ihandle* dialog = iupDlgListFirst(); dialog; dialog = iupDlgListNext()) IupDestroy(dialog);
  iupDestroyRootElements();
  IupClose();
  lua_pushnil(L);
  lua_setglobal(L, "iup");
  lua_gc(L, LUA_GCCOLLECT, 0);
}
