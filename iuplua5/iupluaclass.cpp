// The class system of the toolkit scripts: a class is a table kept in the
// Lua registry under its name, holding class = name and the methods the
// scripts give it; it becomes the metatable of the scripts' element objects.
// The registry also holds Lua's own tables, the engine classes' metatables
// and the references, so the functions here touch only entries of their own
// kind: names are texts, a class is a table whose own field class is its
// name, and no other entry is replaced or lent out as a metatable.
#include "iuplua5/iupluafunctions.h"

namespace {

constexpr const char* kInvalidClass = "invalid class name";

// Whether the value at the index is a class of this system named by the
// text at nameIndex.
bool IsClassNamed(lua_State* L, int index, int nameIndex) {
  if (!lua_istable(L, index)) return false;
  lua_pushliteral(L, "class");
  lua_rawget(L, index);
  const bool named = lua_type(L, -1) == LUA_TSTRING && lua_rawequal(L, -1, nameIndex);
  lua_pop(L, 1);
  return named;
}

// Pushes registry[name] of the name argument at the index, raising
// "invalid class name" unless it is a class of this system.
void PushClass(lua_State* L, int nameIndex) {
  if (lua_type(L, nameIndex) != LUA_TSTRING && lua_type(L, nameIndex) != LUA_TNUMBER) luaL_error(L, kInvalidClass);
  lua_tostring(L, nameIndex);  // a number name is its text
  lua_pushvalue(L, nameIndex);
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (!IsClassNamed(L, lua_gettop(L), nameIndex)) luaL_error(L, kInvalidClass);
}

// Whether the value's metatable may be replaced: a table, or a full userdata
// without a metatable or with a class of this system (an engine object keeps
// its own).
bool TakesClass(lua_State* L, int index) {
  if (lua_istable(L, index)) return true;
  if (lua_type(L, index) != LUA_TUSERDATA) return false;
  if (!lua_getmetatable(L, index)) return true;
  const int metatable = lua_gettop(L);
  bool ours = false;
  lua_pushliteral(L, "class");
  lua_rawget(L, metatable);
  if (lua_type(L, -1) == LUA_TSTRING) {
    lua_pushvalue(L, -1);
    lua_rawget(L, LUA_REGISTRYINDEX);
    ours = lua_rawequal(L, -1, metatable) != 0;
    lua_pop(L, 1);
  }
  lua_pop(L, 2);
  return ours;
}

}  // namespace

int iupluaNewClass(lua_State* L) {
  luaL_checkstring(L, 1);
  lua_settop(L, 1);
  lua_pushvalue(L, 1);
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (!lua_isnil(L, -1) && !IsClassNamed(L, 2, 1)) return luaL_error(L, kInvalidClass);
  lua_pop(L, 1);
  lua_pushvalue(L, 1);
  lua_createtable(L, 0, 1);
  lua_pushvalue(L, 1);
  lua_setfield(L, -2, "class");
  lua_rawset(L, LUA_REGISTRYINDEX);
  return 0;
}

int iupluaSetClass(lua_State* L) {
  const int name = lua_gettop(L);
  if (name == 0 || lua_isnil(L, name)) return 0;
  PushClass(L, name);
  if (name >= 2 && TakesClass(L, name - 1)) lua_setmetatable(L, name - 1);
  return 0;
}

int iupluaSetMethod(lua_State* L) {
  lua_settop(L, 3);
  PushClass(L, 1);
  lua_insert(L, 2);
  lua_settable(L, 2);
  return 0;
}

int iupluaClass(lua_State* L) {
  const int type = lua_type(L, 1);
  if (type == LUA_TTABLE || type == LUA_TUSERDATA) {
    if (lua_getmetatable(L, 1)) {
      lua_getfield(L, -1, "class");
      return 1;
    }
    if (type == LUA_TTABLE) {
      lua_getfield(L, 1, "class");
      return 1;
    }
  }
  lua_pushnil(L);
  return 1;
}
