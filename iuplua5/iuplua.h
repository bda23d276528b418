#pragma once
// The core of the toolkit's Lua binding: element handles (an 8-byte full
// userdata holding the element pointer, with the class "iup handle" as its
// metatable), their checks, the elements' Lua objects, error reports, the
// binding's own chunks, the globals switch of the binding opens, the small
// class system of the toolkit scripts and the idle function. The call into
// Lua for an element is in iup/iupluacall.h. Game thread only.
#include <lua.hpp>

#include <vector>

#include "iup/icallback.h"
#include "iup/ihandle.h"
#include "iup/iupluacall.h"

// The registry key of the handles' class table.
inline constexpr const char* kIupHandleClass = "iup handle";

// The live element of the handle at the index, else null; never raises. Only
// a full userdata of exactly 8 bytes whose metatable is the "iup handle"
// class counts as a handle.
Ihandle* iupluaTestIhandle(lua_State* L, int index);

// The live element of the handle at argument n. A value that is no handle
// ("iup handle expected") or the handle of a destroyed element ("deleted iup
// handle referenced") is reported through the Lua error box (with the stack
// trace) and then raised as an argument error of argument n.
Ihandle* iupluaCheckIhandle(lua_State* L, int n);

// Pushes a new handle of the element (every push makes a new userdata), nil
// for null.
void iupluaPushIhandle(lua_State* L, Ihandle* element);

// Hands the message to iup._ERRORMESSAGE under a protected call (nil for a
// null message); prints it with a newline on standard output when there is
// no such function, and prints both messages when the function fails.
void iupluaReportError(lua_State* L, const char* message);

// Runs the chunk on top with no arguments and no results under a protected
// call, with the global _TRACEBACK (read raw from the current globals) as
// message handler when it is a function. Returns the Lua status; after a
// failure the message is on top.
int iupluaCallChunk(lua_State* L);

// A freshly loaded chunk's status: 0 runs the chunk (iupluaCallChunk) and
// answers 0 when it ran. A failure of the load or the run hands the message
// on top (a string; a number as text; "(error with no message)" otherwise)
// to iupluaReportError, pops it and answers the failing status.
int iupluaReportStatus(lua_State* L, int status);

// Pushes the current globals table and makes the table iup the globals of
// the running thread (the globals stay when iup is not a table), so that
// what an open registers lands in iup.
void iupluaChangeEnv(lua_State* L);
// Puts the globals table saved at the index back and drops the stack down to
// below it, with whatever lies above it.
void iupluaRestoreEnv(lua_State* L, int savedIndex);

// The name of a native function entered into the table iup, told to the Lua
// layer's registration observer as every native function the program
// registers is.
void iupluaNoteFunction(const char* name);
// Enters the functions (a list ending with a null name) into the table on
// top, the table iup while the binding opens, noting each.
void iupluaRegisterFunctions(lua_State* L, const luaL_Reg* functions);
// Pushes the function as the scripts get it: every call a frame of element
// code (iuplua5/iupluaentry.cpp).
void iupluaPushFunction(lua_State* L, lua_CFunction function);

// The elements listed in the table at argument 1 (t[1] .. t[#t]), followed
// by a null; any entry that is no live handle raises as iupluaCheckIhandle
// does for argument 1.
std::vector<Ihandle*> iupluaCheckIhandleArray(lua_State* L);

// The idle handler registered as "iup-idle" by iup.SetIdle: calls the global
// _IUP_LUA_IDLE_FUNC_ of the binding's state (protected, one result) and
// answers the result as an integer (a numeric text converted; anything else
// 0).
int iupluaIdle(Ihandle* element, std::span<const Ivalue> args);

// The binding core's functions of the table iup: IsValid,
// iupluaCompareIhandle, iupGetTable, iupSetTable, iupluaNewClass,
// iupluaSetClass, iupluaSetMethod, iupluaClass, GetFromC, SetIdle and the
// edit's RetrievePassword. Ends with a null name.
extern const luaL_Reg kIupluaCoreFunctions[];
