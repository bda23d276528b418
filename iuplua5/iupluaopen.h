#pragma once
// The toolkit's start-up and shutdown inside the Lua state: the toolkit
// core, the control classes, the table iup with its functions, creators and
// key constants, the toolkit scripts and the element kinds' scripts; and
// the close that destroys every element and frees the toolkit's tables.
// Game thread only.
#include <lua.hpp>

#include "iup/ihandle.h"

// The toolkit and its Lua binding: opened last by InitLua (its names land in
// the table iup), closed by ShutdownLua before the state closes (destroys
// every element, sets iup to nil, collects garbage). The shell installs both
// with the script layer's extensions (client/scripthooks.cpp).
void OpenIupLibraries(lua_State* L);
void CloseIupLibraries(lua_State* L);

// The functions of the table iup, each list ended by a null name: the tree,
// names, attributes and globals; showing, focus, input, messages and the
// version; drag and drop.
extern const luaL_Reg kIupluaElementFunctions[];
extern const luaL_Reg kIupluaShowFunctions[];
extern const luaL_Reg kIupluaDragFunctions[];

// Makes the table iup (falling back to the globals) with every function,
// the handle class and the binding's default state, runs the scripts
// "lua/iup/iuplua.lua" and "lua/iup/constants.lua" (a failure is printed
// as "lua error: <message>" and start-up goes on), then the opens of the
// standard element kinds.
void iupluaOpen(lua_State* L);

// One element kind's Lua side: the creator's name in iup, the creator, the
// prefix of its callback handlers' names (null for none) and its script,
// "lua/iup/<script>.lua".
struct IupluaKind {
  const char* name;
  lua_CFunction creator;
  const char* prefix;
  const char* script;
};

// The open of one kind: with iup as the globals, the creator is entered in
// iup, the handlers registered, the extras run, then the script (skipped
// silently when missing or failing); the globals are restored.
void iupluaOpenKind(lua_State* L, const IupluaKind& kind, void (*extras)(lua_State*) = nullptr);

// Marks the element as made by this state ("lua5_state_context") and
// pushes its handle, nil for none. Answers 1, the count of results.
int iupluaPushMade(lua_State* L, Ihandle* element);

// The opens of the standard element kinds (Alarm to Timer), of the tree
// (with its node functions) and of the navigation map (with LoadNavmap and
// SetNavmapPath).
void iupluaOpenStandardElements(lua_State* L);
void iupluaTreeOpen(lua_State* L);
void iupluaNavmapOpen(lua_State* L);

// iup.LoadImage and iup.SaveImage, entered in iup without a script.
void iupluaImageIOOpen(lua_State* L);
// The opens of the game controls, in start-up order: progress bar, model
// view (with ProjectPoint, SetPosition and SetOrientation), radar, joystick
// calibrator, matrix (with its cell functions and colour handlers), split
// box, absolute-position box and tabs.
void iupluaControlsOpen(lua_State* L);

// The tree's node functions, with the table IUPTREEREFTABLE made first; the
// matrix's cell functions with the colour handlers registered again. Both
// run with iup as the globals and on top of the stack.
void iupluaTreeExtras(lua_State* L);
void iupluaMatrixExtras(lua_State* L);

// LoadNavmap and SetNavmapPath, entered by the navigation map's open.
extern const luaL_Reg kIupluaNavmapFunctions[];

// The six functions of iup that edit the default bitmap font.
extern const luaL_Reg kIupluaFontFunctions[];

// The number of names iupluaOpen enters into iup before the creators.
inline constexpr int kIupluaFunctionCount = 79;
