#pragma once
// The Lua functions of the binding core that live in files of their own;
// kIupluaCoreFunctions (iuplua5/iuplua.h) lists them with the others.
#include <lua.hpp>

// iup.iupluaNewClass(name), iup.iupluaSetClass(value, name),
// iup.iupluaSetMethod(classname, key, value), iup.iupluaClass(value).
int iupluaNewClass(lua_State* L);
int iupluaSetClass(lua_State* L);
int iupluaSetMethod(lua_State* L);
int iupluaClass(lua_State* L);
// iup.SetIdle(f).
int iupluaSetIdle(lua_State* L);
// iup.RetrievePassword(element): the real text of a mapped protected edit.
int iupluaRetrievePassword(lua_State* L);
