#pragma once
// The session's script functions of this file: the Game setters of session
// values, ResetIup, the add-on functions of OManager and the temporary objects of OE.
#include <lua.hpp>

// Game.SetVerboseLevel(n), Game.SetJumpDest(n), Game.SetCurrentSector(n):
// a number or numeric string, anything else 0; no results.
int LuaSetVerboseLevel(lua_State* L);
int LuaSetJumpDest(lua_State* L);
int LuaSetCurrentSector(lua_State* L);
// ResetIup(): closes the toolkit and its binding and opens them again; no
// results. The shell owns the toolkit's life; InitLua registers it as a
// global from the extensions the shell installs (client/scripthooks.cpp).
int LuaResetIup(lua_State* L);
// OManager.AddAddonDef(name, parameters) -> the definition's id, or nil
// when refused; nothing with fewer than two arguments.
int LuaAddAddonDef(lua_State* L);
// OManager.GetAddonParameter(name, key) -> the text, or nil.
int LuaGetAddonParameter(lua_State* L);

// Puts every function above but ResetIup (InitLua's) and the OE
// temporary-object functions in place.
void RegisterSessionScriptFunctions(lua_State* L);
