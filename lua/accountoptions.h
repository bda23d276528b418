#pragma once
// The account options for the login and account screens (functions of the
// table gkinterface): the sign-up, user-name and password options given on
// the command line (gk/startupglobals.h), which the scripts may replace, and
// the clearing of the login stored in "config.ini".
#include <cstddef>
#include <lua.hpp>

// The longest user name or password a script can set; longer texts are cut.
inline constexpr size_t kAccountOptionLength = 64;

int LuaGetSignupOption(lua_State* L);
int LuaGetUsernameOption(lua_State* L);
int LuaGetPasswordOption(lua_State* L);
int LuaSetPasswordOption(lua_State* L);
int LuaSetUsernameOption(lua_State* L);
int LuaSaveUsernameAndPassword(lua_State* L);
