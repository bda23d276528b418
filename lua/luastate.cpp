/*
 * Builds the Lua state that scripts run in and takes it down again. InitLua opens and patches the
 * standard libraries, registers the classes and libraries, sets the global constants, adds single
 * functions from two row tables with the extensions' rows between them, and ends with the curl
 * module and the toolkit. ShutdownLua runs the script's OnTerminate while everything still works,
 * then closes the toolkit, the curl work and the state. RunOnTerminate may also be called earlier
 * on its own, since a flag kept inside the state stops a second run.
 */
#include "lua/luastate.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "gk/gamelog.h"
#include "lua/base/luapcall.h"
#include "lua/base/luaregister.h"
#include "lua/clientqueries.h"
#include "lua/clientversion.h"
#include "lua/curleasy.h"
#include "lua/fixedanswers.h"
#include "lua/gamerun.h"
#include "lua/hashfunctions.h"
#include "lua/libchanges.h"
#include "lua/luatimer.h"
#include "lua/platformanswers.h"
#include "lua/scriptextensions.h"
#include "lua/scriptlibraries.h"
#include "lua/voicechat.h"
#include "platform/msgbox.h"

namespace {

// Set in the registry once OnTerminate has been called.
constexpr const char* kTerminatedKey = "kessaran OnTerminate ran";

// The functions added to tables one by one, in registration order. Tables
// that do not exist yet (Game, lcd, radar, VoiceChat) are made by the first
// entry naming them; LuaNoOp marks the functions that are meant to do
// nothing. The session's own functions of Game, gkmisc, OManager, OE,
// gkinterface and joystick belong to the client, which adds them right after
// InitLua (RegisterClientScriptFunctions). The toolkit binding's rows of the
// HUD (Game.Storm, radar) come between these two lists, from the extensions
// the shell installs (lua/scriptextensions.h).
const ScriptTableRow kEntriesBeforeHud[] = {
    {"Game", "SetPlayerCharId", LuaSetPlayerCharId},
    {"Game", "GetClientBuildNumber", LuaGetClientBuildNumber},
    {"Game", "GetClientVersion", LuaGetClientVersion},
    {"Game", "ShowKeyboard", LuaNoOp},
    {"Game", "HideKeyboard", LuaNoOp},
    {"Game", "SetPrefString", LuaNoOp},
    {"Game", "GetPrefString", LuaAnswerEmptyString},
    {"Game", "RemovePrefString", LuaNoOp},
    {"Game", "ContainsPrefString", LuaAnswerFalse},
    {"Game", "GetScreenSize", LuaGetScreenSize},
    {"Game", "Quit", LuaQuit},
    {"Game", "SetSustainedPerformanceMode", LuaNoOp},
    {"lcd", "ShowLogo", LuaNoOp},
    {"lcd", "SetLevels", LuaNoOp},
    {"lcd", "SetLevel", LuaNoOp},
};

// There is no terminating row: InitLua passes the length through std::size, so a row can be added
// without changing a count.
const ScriptTableRow kEntriesAfterHud[] = {
    {"VoiceChat", "Load", LuaAnswerOne},
    {"VoiceChat", "Initialize", LuaAnswerOne},
    {"VoiceChat", "Uninitialize", LuaVoiceChatUninitialize},
    {"VoiceChat", "IsInitialized", LuaVoiceChatIsInitialized},
    {"VoiceChat", "Connect", LuaVoiceChatConnect},
    {"VoiceChat", "Disconnect", LuaVoiceChatDisconnect},
    {"VoiceChat", "IsConnected", LuaVoiceChatIsConnected},
    {"VoiceChat", "ChangeChannel", LuaVoiceChatChangeChannel},
    {"VoiceChat", "GetClientID", LuaVoiceChatGetClientID},
    {"VoiceChat", "SetPreProcessorConfigValue", LuaVoiceChatSetPreProcessorConfigValue},
    {"VoiceChat", "GetPreProcessorConfigValue", LuaVoiceChatGetPreProcessorConfigValue},
    {"VoiceChat", "GetPreProcessorInfoValueFloat", LuaVoiceChatGetPreProcessorInfoValueFloat},
    {"VoiceChat", "SetEncodeConfigValue", LuaNoOp},
    {"VoiceChat", "GetEncodeConfigValue", LuaVoiceChatGetEncodeConfigValue},
    {"VoiceChat", "SetPlaybackConfigValue", LuaVoiceChatSetPlaybackConfigValue},
    {"VoiceChat", "GetPlaybackConfigValueAsFloat", LuaVoiceChatGetPlaybackConfigValueAsFloat},
    {"VoiceChat", "GetPlayerNameByID", LuaVoiceChatGetPlayerNameByID},
    {"VoiceChat", "IsPlayerTalking", LuaVoiceChatIsPlayerTalking},
    {"VoiceChat", "IsPlayerListening", LuaVoiceChatIsPlayerListening},
    {"VoiceChat", "SetLocalTestMode", LuaVoiceChatSetLocalTestMode},
    {"VoiceChat", "GetErrorMessageFromErrorCode", LuaVoiceChatGetErrorMessageFromErrorCode},
    {"VoiceChat", "PushToTalk", LuaVoiceChatPushToTalk},
    {"VoiceChat", "IsPushedToTalk", LuaVoiceChatIsPushedToTalk},
    {"VoiceChat", "MutePlayer", LuaVoiceChatMutePlayer},
    {"VoiceChat", "IsPlayerMuted", LuaVoiceChatIsPlayerMuted},
    {"VoiceChat", "SetInputMuteStatus", LuaVoiceChatSetInputMuteStatus},
    {"VoiceChat", "SetOutputMuteStatus", LuaVoiceChatSetOutputMuteStatus},
    {"VoiceChat", "GetPlaybackDevices", LuaVoiceChatGetPlaybackDevices},
    {"VoiceChat", "GetCaptureDevices", LuaVoiceChatGetCaptureDevices},
    {"VoiceChat", "SetPlaybackDevice", LuaVoiceChatSetPlaybackDevice},
    {"VoiceChat", "SetCaptureDevice", LuaVoiceChatSetCaptureDevice},
    {"VoiceChat", "GetDefaultPlaybackModeAndDevice", LuaVoiceChatGetDefaultPlaybackModeAndDevice},
    {"VoiceChat", "GetDefaultCaptureModeAndDevice", LuaVoiceChatGetDefaultCaptureModeAndDevice},
    {"VoiceChat", "GetDefaultCaptureDeviceOfMode", LuaVoiceChatGetDefaultCaptureDeviceOfMode},
    {"VoiceChat", "GetDefaultPlaybackDeviceOfMode", LuaVoiceChatGetDefaultPlaybackDeviceOfMode},
    {"VoiceChat", "GetCurrentPlaybackModeAndDevice", LuaVoiceChatGetCurrentPlaybackModeAndDevice},
    {"VoiceChat", "GetCurrentCaptureModeAndDevice", LuaVoiceChatGetCurrentCaptureModeAndDevice},
};

// The null table name passed to NoteLuaRegistration marks a global, as it does in the
// RegisterInTable calls below. lua_setglobal pops the string, so the stack ends as it began.
void SetGlobalString(lua_State* L, const char* name, const char* value) {
  NoteLuaRegistration(nullptr, name);
  lua_pushstring(L, value);
  lua_setglobal(L, name);
}

// Rows are taken in array order, and a count of 0 registers nothing.
void RegisterRows(lua_State* L, const ScriptTableRow* rows, size_t count) {
  for (size_t i = 0; i < count; ++i) RegisterInTable(L, rows[i].table, rows[i].name, rows[i].function);
}

}  // namespace

lua_State* InitLua() {
  lua_State* L = luaL_newstate();
  if (!L) {
    // No state exists here to raise a Lua error in, so the same text goes to standard output and
    // to FailRun, and the caller must handle the null result.
    const char* text = "*** Lua error: not enough memory to create the Lua state\n";
    std::printf("%s", text);
    std::fflush(stdout);
    FailRun(text, "lua ERROR");
    return nullptr;
  }
  // Installed before anything that can raise, because the registrations below run outside a
  // protected call and an error in them goes straight to the panic function.
  lua_atpanic(L, LuaPanic);
  RegisterClientQueryHooks();

  luaL_openlibs(L);
  // Must follow luaL_openlibs: it wraps the existing tostring and print and indexes the os and
  // debug tables.
  InstallLibraryChanges(L);

  RegisterGVectorClass(L);
  RegisterQuaternionClass(L);
  RegisterMath3dLibrary(L);
  RegisterBitLibrary(L);
  RegisterGkMiscLibrary(L);
  RegisterGkSysLibrary(L);
  RegisterCypherLibrary(L);
  RegisterBase64Library(L);
  RegisterZlibLibrary(L);
  RegisterOEObjectClass(L);
  RegisterOELibrary(L);
  RegisterOManagerLibrary(L);
  RegisterGkInterfaceLibrary(L);
  RegisterGkRenderLibrary(L);
  RegisterGkSoundLibrary(L);
  RegisterSharedPreferencesLibrary(L);
  RegisterAnalyticsLibrary(L);
  RegisterOVRLibrary(L);
  RegisterTextToSpeechLibrary(L);
  RegisterSpeechToTextLibrary(L);
  RegisterInventoryItemClass(L);
  RegisterInvManagerLibrary(L);
  RegisterGkNetLibrary(L);
  // A null table name makes the function a global, so scripts call BBHash directly; the SHA
  // functions below work the same way.
  RegisterInTable(L, nullptr, "BBHash", LuaBBHash);
  RegisterGkIniLibrary(L);
  RegisterInTable(L, nullptr, "SHA1", LuaSHA1);
  RegisterInTable(L, nullptr, "SHA256", LuaSHA256);
  RegisterInTable(L, nullptr, "SHA256f", LuaSHA256f);
  // This also has LuaMainThread remember the main thread, which holds here because L comes
  // straight from luaL_newstate and is not a coroutine.
  RegisterTimerClass(L);
  RegisterEventBufferClass(L);
  RegisterTCPSocketClass(L);
  RegisterSoundEffectClass(L);
  // Drops whatever the registrations left on the stack, so the steps below start from an empty
  // one.
  lua_settop(L, 0);

  SetGlobalString(L, "Platform", "Windows");
  SetGlobalString(L, "Subplatform", "");
  SetGlobalString(L, "Subsubplatform", "");
  // Set by hand because SetGlobalString handles only strings; scripts read KM_VERSION as the
  // number 6.
  NoteLuaRegistration(nullptr, "KM_VERSION");
  lua_pushnumber(L, 6);
  lua_setglobal(L, "KM_VERSION");
  lua_settop(L, 0);

  RegisterInTable(L, nullptr, "KillAllTimers", KillAllTimers);
  // May be null, so each use below tests it, and the optional function pointers are tested
  // separately. Without resetIup the global ResetIup is not registered here.
  const ScriptExtensions* extensions = InstalledScriptExtensions();
  if (extensions && extensions->resetIup) RegisterInTable(L, nullptr, "ResetIup", extensions->resetIup);
  RegisterRows(L, kEntriesBeforeHud, std::size(kEntriesBeforeHud));
  if (extensions) RegisterRows(L, extensions->hudRows, extensions->hudRowCount);
  RegisterRows(L, kEntriesAfterHud, std::size(kEntriesAfterHud));

  RegisterCurlModule(L);
  // The toolkit opens after the function tables and the curl module are in place. Without a
  // binding, an empty iup table is set instead, so a script reading iup.name gets nil rather than
  // an error for indexing a nil global.
  if (extensions && extensions->openToolkit) {
    extensions->openToolkit(L);
  } else {
    LogPrintf(g_game_log, "InitLua: no toolkit binding is installed; the table iup stays empty\n");
    lua_newtable(L);
    lua_setglobal(L, "iup");
  }
  return L;
}

void RunOnTerminate(lua_State* L) {
  if (!L) return;
  // On the first call the key is absent, so the lookup gives nil, which lua_toboolean reads as 0.
  // The flag lives in the registry, out of reach of ordinary script globals, and a new state
  // starts without it.
  lua_getfield(L, LUA_REGISTRYINDEX, kTerminatedKey);
  const bool ran = lua_toboolean(L, -1) != 0;
  lua_pop(L, 1);
  if (ran) return;
  // The flag is set before the call, so an OnTerminate that fails, or that leads back here, is not
  // run again. It is also set when no such function exists, so one defined later is not called.
  lua_pushboolean(L, 1);
  lua_setfield(L, LUA_REGISTRYINDEX, kTerminatedKey);
  lua_getglobal(L, "OnTerminate");
  // The global may be nil or hold some other value; that value is popped in the other branch,
  // which keeps the stack balanced.
  if (lua_isfunction(L, -1)) {
    LuaPCall(L, 0, 0, false);
  } else {
    lua_pop(L, 1);
  }
}

void ShutdownLua(lua_State* L) {
  if (!L) return;
  // Comes first because the script function may still use the toolkit and the libraries that are
  // closed next.
  RunOnTerminate(L);
  if (const ScriptExtensions* extensions = InstalledScriptExtensions(); extensions && extensions->closeToolkit) {
    extensions->closeToolkit(L);
  }
  ShutdownCurlAsync(L);
  // Must be last: the steps above still take the state, and closing it runs the remaining __gc
  // handlers, such as the destructors of Timer objects. L is invalid afterwards, so the caller
  // must not use it or pass it here again.
  lua_close(L);
}
