#pragma once
// Every result of one script expression, with its type and count: numbers as
// "%.14g", strings quoted with their length when long, booleans and nil by
// name, separated by ", "; "(none)" for no results; "error: <text>" when the
// expression raised an error.
#include <cstdio>
#include <lua.hpp>
#include <string>

namespace luatest {

inline std::string CallResults(lua_State* L, const std::string& expression) {
  const int top = lua_gettop(L);
  const std::string code = "return " + expression;
  if (luaL_loadbuffer(L, code.data(), code.size(), "=call") != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
    const char* text = lua_tostring(L, -1);
    std::string error = std::string("error: ") + (text ? text : "?");
    lua_settop(L, top);
    return error;
  }
  std::string out;
  for (int i = top + 1; i <= lua_gettop(L); ++i) {
    if (!out.empty()) out += ", ";
    switch (lua_type(L, i)) {
      case LUA_TNUMBER: {
        char number[40];
        std::snprintf(number, sizeof number, "%.14g", lua_tonumber(L, i));
        out += number;
        break;
      }
      case LUA_TSTRING: {
        size_t length = 0;
        const char* text = lua_tolstring(L, i, &length);
        if (length > 200) {
          out.append("<").append(std::to_string(length)).append(" bytes>");
        } else {
          out.append("'").append(text, length).append("'");
        }
        break;
      }
      case LUA_TBOOLEAN:
        out += lua_toboolean(L, i) ? "true" : "false";
        break;
      default:
        out += lua_typename(L, lua_type(L, i));
        break;
    }
  }
  lua_settop(L, top);
  return out.empty() ? "(none)" : out;
}

}  // namespace luatest
