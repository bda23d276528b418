#pragma once
// Functions of the table Game that reach out of the game: opening a web
// address in the desktop's browser, and picking the object under a point of
// the screen.
#include <lua.hpp>

// Game.OpenWebBrowser(address): only "http://" and "https://" addresses (in
// any case) are opened, after the recorded graphics commands are flushed
// and the main window is minimised; any other text is logged and ignored,
// other values are ignored.
int LuaOpenWebBrowser(lua_State* L);

// Game.GetObjectAtScreenPos(x, y), fractions of the screen: the owner id and
// serial of the nearest object under the point within radar range, the
// controlled ship skipped; no results when there is none.
int LuaGetObjectAtScreenPos(lua_State* L);

// Puts the functions above into the table Game.
void RegisterShellScriptFunctions(lua_State* L);
