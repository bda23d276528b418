/*
 * Fills a Lua state with the client's functions by calling the registration of one area after
 * another. The full registration begins with the command functions, so a caller needs only that
 * one call. ClientEngine::Init makes it on a fresh state, before the interface script runs, so
 * that the script finds the functions in place.
 */
#include "client/session/scriptfunctions.h"

#include "client/base/commandfile.h"
#include "client/base/commands.h"
#include "client/base/cvars.h"
#include "client/camera/cinematics.h"
#include "client/frame/framerate.h"
#include "client/frame/frametargets.h"
#include "client/input/inputmanager.h"
#include "client/screens/accountscreenlib.h"
#include "client/screens/benchmarkscript.h"
#include "client/screens/camerascript.h"
#include "client/screens/chatfilter.h"
#include "client/screens/flightscript.h"
#include "client/screens/inputlibs.h"
#include "client/screens/levelgfxlib.h"
#include "client/screens/optionlists.h"
#include "client/screens/platformscriptfunctions.h"
#include "client/screens/shellfunctions.h"
#include "client/session/demoscript.h"
#include "client/session/sessionscript.h"
#include "lua/base/luaregister.h"

void RegisterCommandScriptFunctions(lua_State* L) {
  RegisterInTable(L, "Game", "GetCVar", LuaGetCVar);
  RegisterInTable(L, "Game", "SetCVar", LuaSetCVar);
  RegisterInTable(L, "Game", "GetServerCVar", LuaGetServerCVar);
  RegisterInTable(L, "Game", "SetServerCVar", LuaSetServerCVar);
  RegisterInTable(L, "Game", "RegisterCommand", LuaRegisterCommand);
  // Scripts reach these two through the table gkinterface, unlike the cvar functions above, which
  // are in Game.
  RegisterInTable(L, "gkinterface", "GKProcessCommand", LuaProcessCommand);
  RegisterInTable(L, "gkinterface", "GKLoadCommands", LuaLoadCommands);
}

// Init calls this before it points LuaState at the new state, so a registration added here must
// work through L and not through that global.
void RegisterClientScriptFunctions(lua_State* L) {
  RegisterCommandScriptFunctions(L);
  RegisterChatFilterScriptFunction(L);
  RegisterPlatformScriptFunctions(L);
  // These three input functions are entered one by one; the other areas here bring a registration
  // function of their own.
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
  RegisterOptionScriptFunctions(L);
  RegisterDriverScriptFunctions(L);
  RegisterDemoScriptFunctions(L);
  RegisterBenchmarkScriptFunctions(L);
  RegisterAccountScreenScriptFunctions(L);
  RegisterLevelGfxScriptFunctions(L);
  RegisterFrameScriptFunctions(L);
}
