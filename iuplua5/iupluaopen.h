#pragma once
// The toolkit's start-up and shutdown inside the Lua state: the toolkit
// core, the control classes, the table iup with its functions, creators and
// key constants, the toolkit scripts and the element kinds' scripts; and
// the close that destroys every element and frees the toolkit's tables.
// OpenIupLibraries and CloseIupLibraries themselves are declared with the
// other script libraries (lua/scriptlibraries.h). Game thread only.
#include <lua.hpp>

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

// The opens of the standard element kinds (Alarm to Timer), of the tree
// and of the navigation map: each registers its creator in iup, its
// callback handlers in the function registry and runs its script
// "lua/iup/<kind>.lua", skipped silently when missing or failing.
void iupluaOpenStandardElements(lua_State* L);
void iupluaTreeOpen(lua_State* L);
void iupluaNavmapOpen(lua_State* L);

// The number of names iupluaOpen enters into iup before the creators.
inline constexpr int kIupluaFunctionCount = 79;
