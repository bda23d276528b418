#pragma once
// The scripts' table VoiceChat: a voice-chat service reached through an
// outside library. Nothing in the client loads that library or opens a
// connection, so the library handle, the connection and the connected flag
// stay empty for the whole run and every function gives its answer for a
// missing library. The arguments are still checked first, as the scripts
// rely on: a wrong type raises the usual Lua argument error. The strings
// Connect is given (addresses, names, passwords) are neither kept nor
// logged. Load, Initialize (both answer 1) and SetEncodeConfigValue (does
// nothing) are the fixed answers of the script layer.
#include <lua.hpp>

int LuaVoiceChatUninitialize(lua_State* L);
int LuaVoiceChatIsInitialized(lua_State* L);
int LuaVoiceChatConnect(lua_State* L);
int LuaVoiceChatDisconnect(lua_State* L);
int LuaVoiceChatIsConnected(lua_State* L);
int LuaVoiceChatChangeChannel(lua_State* L);
int LuaVoiceChatGetClientID(lua_State* L);
int LuaVoiceChatSetPreProcessorConfigValue(lua_State* L);
int LuaVoiceChatGetPreProcessorConfigValue(lua_State* L);
int LuaVoiceChatGetPreProcessorInfoValueFloat(lua_State* L);
int LuaVoiceChatGetEncodeConfigValue(lua_State* L);
int LuaVoiceChatSetPlaybackConfigValue(lua_State* L);
int LuaVoiceChatGetPlaybackConfigValueAsFloat(lua_State* L);
int LuaVoiceChatGetPlayerNameByID(lua_State* L);
int LuaVoiceChatIsPlayerTalking(lua_State* L);
int LuaVoiceChatIsPlayerListening(lua_State* L);
int LuaVoiceChatSetLocalTestMode(lua_State* L);
int LuaVoiceChatGetErrorMessageFromErrorCode(lua_State* L);
int LuaVoiceChatPushToTalk(lua_State* L);
int LuaVoiceChatIsPushedToTalk(lua_State* L);
int LuaVoiceChatMutePlayer(lua_State* L);
int LuaVoiceChatIsPlayerMuted(lua_State* L);
int LuaVoiceChatSetInputMuteStatus(lua_State* L);
int LuaVoiceChatSetOutputMuteStatus(lua_State* L);
int LuaVoiceChatGetPlaybackDevices(lua_State* L);
int LuaVoiceChatGetCaptureDevices(lua_State* L);
int LuaVoiceChatSetPlaybackDevice(lua_State* L);
int LuaVoiceChatSetCaptureDevice(lua_State* L);
int LuaVoiceChatGetDefaultPlaybackModeAndDevice(lua_State* L);
int LuaVoiceChatGetDefaultCaptureModeAndDevice(lua_State* L);
int LuaVoiceChatGetDefaultCaptureDeviceOfMode(lua_State* L);
int LuaVoiceChatGetDefaultPlaybackDeviceOfMode(lua_State* L);
int LuaVoiceChatGetCurrentPlaybackModeAndDevice(lua_State* L);
int LuaVoiceChatGetCurrentCaptureModeAndDevice(lua_State* L);
