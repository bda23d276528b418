/*
 * Installs the client's functions into the Lua state passed in, some by name and the rest through
 * each group's own register function. RegisterClientScriptFunctions does the whole set and begins
 * with RegisterCommandScriptFunctions, which can also be called alone for just the cvar and
 * command functions. No state is remembered here, so each new Lua state needs its own call.
 */
#include "client/scriptfunctions.h"

#include "client/accountscreenlib.h"
#include "client/base/cvars.h"
#include "client/benchmarkscript.h"
#include "client/camerascript.h"
#include "client/chatfilter.h"
#include "client/cinematics.h"
#include "client/commandfile.h"
#include "client/commands.h"
#include "client/demoscript.h"
#include "client/flightscript.h"
#include "client/framerate.h"
#include "client/frametargets.h"
#include "client/inputlibs.h"
#include "client/inputmanager.h"
#include "client/levelgfxlib.h"
#include "client/optionlists.h"
#include "client/platformscriptfunctions.h"
#include "client/sessionscript.h"
#include "client/shellfunctions.h"
#include "lua/base/luaregister.h"

void RegisterCommandScriptFunctions(lua_State* L) {
  RegisterInTable(L, "Game", "GetCVar", LuaGetCVar);
  RegisterInTable(L, "Game", "SetCVar", LuaSetCVar);
  RegisterInTable(L, "Game", "GetServerCVar", LuaGetServerCVar);
  RegisterInTable(L, "Game", "SetServerCVar", LuaSetServerCVar);
  RegisterInTable(L, "Game", "RegisterCommand", LuaRegisterCommand);
  // These two are entries of the table gkinterface, unlike the five above, which go into Game.
  RegisterInTable(L, "gkinterface", "GKProcessCommand", LuaProcessCommand);
  RegisterInTable(L, "gkinterface", "GKLoadCommands", LuaLoadCommands);
}

void RegisterClientScriptFunctions(lua_State* L) {
  RegisterCommandScriptFunctions(L);
  RegisterChatFilterScriptFunction(L);
  // Replaces TextToSpeech and OVR entries that InitLua made, so it has to run after InitLua.
  RegisterPlatformScriptFunctions(L);
  RegisterInTable(L, "Game", "SetInputMode", LuaSetInputMode);
  RegisterInTable(L, "Game", "GetBindForCommand", LuaGetBindForCommand);
  RegisterInTable(L, "Game", "GetCommandForBind", LuaGetCommandForBind);
  RegisterFlightScriptFunctions(L);
  RegisterJoystickScriptFunctions(L);
  RegisterInputScriptFunctions(L);
  RegisterHeadFlyScriptFunctions(L);
  RegisterFrameRateScriptFunctions(L);
  RegisterFrameTargetScriptFunctions(L);
  RegisterCinematicScriptFunctions(L);
  RegisterShellScriptFunctions(L);
  RegisterCameraScriptFunctions(L);
  RegisterSessionScriptFunctions(L);
  // Also registers the key, mouse and joystick binding functions, which is why they have no line
  // of their own here.
  RegisterOptionScriptFunctions(L);
  RegisterDriverScriptFunctions(L);
  RegisterDemoScriptFunctions(L);
  RegisterBenchmarkScriptFunctions(L);
  RegisterAccountScreenScriptFunctions(L);
  RegisterLevelGfxScriptFunctions(L);
  RegisterFrameScriptFunctions(L);
}
