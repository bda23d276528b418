#pragma once
// The Lua binding's way into a script for one element: the state that made
// the element, the element's Lua object, the protected call with
// iup._ERRORMESSAGE as message handler and the reading of an answer as a
// callback result. It sits with the toolkit core because the core's own
// widgets (edits) call the scripts too; the rest of the binding is in
// iuplua5/. Game thread only.
#include <lua.hpp>

#include "iup/ihandle.h"

// The names under which the binding keeps what only it may write: an
// element's state ("lua5_state_context") and Lua object
// ("iuplua_object_table"), and the toolkit's state (the global
// "_IUP_LUA_DEFAULT_STATE"). A script's value there would be taken for a
// state or a registry slot, so the setters scripts reach refuse them, in any
// case of letters, with one log line each.
bool iupluaIsBindingAttribute(const char* name);
bool iupluaIsBindingGlobal(const char* name);
// The attribute names scripts do not write: the binding's, and the pointers
// the toolkit keeps for itself (a text there would be taken for a texture
// or an element).
bool iupluaIsReservedAttribute(const char* name);
// Logs the refusal of a script's write of a binding or toolkit name.
void iupluaRefuseBindingName(const char* function, const char* name);

// The state in the element's "lua5_state_context", null when the element has
// none or when it is not the binding's state (the global
// "_IUP_LUA_DEFAULT_STATE"): a value a script wrote there is never taken for
// a state.
lua_State* iupluaElementState(Ihandle* element);

// Pushes the element's Lua object, registry[value - 1] of its integer
// attribute "iuplua_object_table"; nil when it has none (a value below 2:
// registry slot 0 is Lua's own free list, never an object).
void iupluaPushObject(lua_State* L, Ihandle* element);

// Pushes t[key] of the value at the index, read with its metamethods under a
// protected call: nil when the read raises or the value cannot be indexed.
void iupluaPushField(lua_State* L, int index, const char* key);

// Pushes the global iup and answers true when it is a table; pushes nothing
// and answers false otherwise (before the binding opened, after it closed).
bool iupluaPushIup(lua_State* L);

// Protected call of the function that lies below its nargs arguments on top
// of the stack, with iup._ERRORMESSAGE as the message handler (nil when
// there is none, which makes any error "error in error handling"). nresults
// -1 keeps every result. After a failure the one value left is what the
// handler answered. Returns the Lua status. An error the handler could not
// report (no handler, a failing one, a call nested to Lua's limit) would
// leave no trace: it is logged as "iup: error in error handling (<what>)".
int iupluaCall(lua_State* L, int nargs, int nresults, const char* what = "callback");

// The callback result of the value at the index: nil -2, a number or numeric
// text (hexadecimal with 0x too) truncated toward zero and clamped to 32
// bits, anything else 0.
int iupluaResultAt(lua_State* L, int index);

// Pops the value on top and answers its callback result.
int iupluaGetResult(lua_State* L);
