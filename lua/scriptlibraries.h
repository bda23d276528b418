#pragma once
// The libraries and classes that InitLua registers, one function each, in
// the order it calls them (the toolkit's and the shell's come through
// lua/scriptextensions.h). Each leaves the stack as luaL_register does (a
// library's table stays on it) or balanced (classes, the cURL module).
#include <lua.hpp>

void RegisterGVectorClass(lua_State* L);
void RegisterQuaternionClass(lua_State* L);
void RegisterMath3dLibrary(lua_State* L);
void RegisterBitLibrary(lua_State* L);
void RegisterGkMiscLibrary(lua_State* L);
void RegisterGkSysLibrary(lua_State* L);
void RegisterCypherLibrary(lua_State* L);
void RegisterBase64Library(lua_State* L);
void RegisterZlibLibrary(lua_State* L);
void RegisterOEObjectClass(lua_State* L);
void RegisterOELibrary(lua_State* L);
void RegisterOManagerLibrary(lua_State* L);
void RegisterGkInterfaceLibrary(lua_State* L);
void RegisterGkRenderLibrary(lua_State* L);
void RegisterGkSoundLibrary(lua_State* L);
void RegisterSharedPreferencesLibrary(lua_State* L);
void RegisterAnalyticsLibrary(lua_State* L);
void RegisterOVRLibrary(lua_State* L);
void RegisterTextToSpeechLibrary(lua_State* L);
void RegisterSpeechToTextLibrary(lua_State* L);
void RegisterInventoryItemClass(lua_State* L);
void RegisterInvManagerLibrary(lua_State* L);
void RegisterGkNetLibrary(lua_State* L);
void RegisterGkIniLibrary(lua_State* L);
void RegisterTimerClass(lua_State* L);
void RegisterEventBufferClass(lua_State* L);
void RegisterTCPSocketClass(lua_State* L);
void RegisterSoundEffectClass(lua_State* L);
void RegisterCurlModule(lua_State* L);
