/*
 * Puts native functions, tables and classes into a Lua state, and keeps userdata reachable while
 * native code works on them. Names are reported to one process-wide observer just before they are
 * stored. A class is built by LuaBeginClass, then LuaAddClassMember for its functions, then
 * LuaEndClass; these hand the methods table and the metatable along on the Lua stack, so nothing
 * else may be left there between the calls. Both anchor tables live in the registry, keyed by the
 * addresses of two static variables.
 */
#include "lua/base/luaregister.h"

#include <cstdio>
#include <cstring>

#include "gk/gkassert.h"

namespace {

// Constructed on first use, so it is ready even for a registration made during static
// initialisation. It is empty until an observer is set.
LuaRegistrationObserver& Observer() {
  static LuaRegistrationObserver observer;
  return observer;
}

bool IsMetatableEntry(const char* name) {
  static const char* const kEntries[] = {"__add", "__sub", "__mul", "__div", "__unm", "__newindex"};
  for (const char* entry : kEntries) {
    if (std::strcmp(name, entry) == 0) return true;
  }
  return false;
}

// "<class name> (<block address>)"; the class name is upvalue 1.
int ClassToString(lua_State* L) {
  const char* className = lua_tostring(L, lua_upvalueindex(1));
  // The class name is also the key LuaBeginClass registered the metatable under, so a value of
  // another type raises an argument error here.
  void* block = luaL_checkudata(L, 1, className);
  char address[32];
  std::snprintf(address, sizeof address, "%p", block);
  lua_pushfstring(L, "%s (%s)", className, address);
  return 1;
}

// The registry key of the table of userdata under construction, keyed by
// their block addresses.
char g_anchorKey;

// The registry key of the table of call anchors.
char g_callAnchorKey;

// Pushes nil until the first LuaConstructionAnchor of the state has created the table.
void PushAnchorTable(lua_State* L) {
  lua_pushlightuserdata(L, &g_anchorKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
}

}  // namespace

void ClearCallAnchor(lua_State* L, int slot) {
  lua_pushlightuserdata(L, &g_callAnchorKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (lua_istable(L, -1)) {
    lua_pushnil(L);
    lua_rawseti(L, -2, slot);
  }
  lua_pop(L, 1);
}

void PushCallAnchorTable(lua_State* L) {
  lua_pushlightuserdata(L, &g_callAnchorKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  // An existing table is already the result and stays on top.
  if (!lua_isnil(L, -1)) return;
  lua_pop(L, 1);
  lua_newtable(L);
  lua_pushlightuserdata(L, &g_callAnchorKey);
  // rawset consumes this copy, so the new table itself remains as the result.
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

LuaConstructionAnchor::LuaConstructionAnchor(lua_State* L, void* block) : m_L(L), m_block(block) {
  PushAnchorTable(L);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushlightuserdata(L, &g_anchorKey);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
  }
  lua_pushlightuserdata(L, block);
  // The stack is now userdata, table, key, so -3 is the userdata the caller left on top.
  lua_pushvalue(L, -3);
  lua_rawset(L, -3);
  // Removes the table and the userdata; from here the anchor table alone keeps the block alive.
  lua_pop(L, 2);
}

LuaConstructionAnchor::~LuaConstructionAnchor() {
  // Clearing an existing key allocates nothing. Lua keeps a few spare stack
  // slots beyond every frame's limit, so the three pushes always fit.
  PushAnchorTable(m_L);
  lua_pushlightuserdata(m_L, m_block);
  lua_pushnil(m_L);
  lua_rawset(m_L, -3);
  lua_pop(m_L, 1);
}

void LuaConstructionAnchor::PushUserdata() {
  PushAnchorTable(m_L);
  lua_pushlightuserdata(m_L, m_block);
  lua_rawget(m_L, -2);
  lua_remove(m_L, -2);
}

void* LuaCheckInstance(lua_State* L, int index, const char* className) {
  // luaL_checkudata pushes before it reports a mismatch, so with a relative
  // index it would name the type of the wrong value.
  if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(L) + index + 1;
  return luaL_checkudata(L, index, className);
}

int LuaNoOp(lua_State*) { return 0; }

LuaRegistrationObserver SetLuaRegistrationObserver(LuaRegistrationObserver observer) {
  LuaRegistrationObserver previous = std::move(Observer());
  Observer() = std::move(observer);
  return previous;
}

void NoteLuaRegistration(const char* table, const char* name) {
  if (Observer()) Observer()(table, name);
}

void RegisterInTable(lua_State* L, const char* tableName, const char* name, lua_CFunction function) {
  NoteLuaRegistration(tableName, name);
  if (!tableName) {
    if (!GK_ASSERT(name)) return;
    lua_register(L, name, function);
    return;
  }
  const int top = lua_gettop(L);
  lua_getglobal(L, tableName);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    // setglobal pops this copy, which leaves the table on top just as if the global had existed.
    lua_pushvalue(L, -1);
    lua_setglobal(L, tableName);
  }
  lua_pushstring(L, name);
  lua_pushcfunction(L, function);
  lua_settable(L, -3);
  lua_settop(L, top);
}

void LuaRegisterLibrary(lua_State* L, const char* name, const luaL_Reg* functions) {
  for (const luaL_Reg* f = functions; f->name; ++f) NoteLuaRegistration(name, f->name);
  luaL_register(L, name, functions);
}

void LuaBeginClass(lua_State* L, const char* className, lua_CFunction gc) {
  NoteLuaRegistration(nullptr, className);
  lua_newtable(L);
  const int methods = lua_gettop(L);
  luaL_newmetatable(L, className);
  // luaL_newmetatable pushes its table directly above the methods table.
  const int metatable = methods + 1;

  lua_pushvalue(L, methods);
  lua_setglobal(L, className);

  lua_pushvalue(L, methods);
  // A script's getmetatable on an instance receives the methods table, not the real metatable.
  lua_setfield(L, metatable, "__metatable");
  lua_pushvalue(L, methods);
  lua_setfield(L, metatable, "__index");
  lua_pushstring(L, className);
  lua_pushcclosure(L, ClassToString, 1);
  lua_setfield(L, metatable, "__tostring");
  lua_pushcfunction(L, gc);
  lua_setfield(L, metatable, "__gc");
}

void LuaAddClassMember(lua_State* L, const char* className, const char* name) {
  NoteLuaRegistration(className, name);
  // Stack: methods table, metatable, function.
  lua_setfield(L, IsMetatableEntry(name) ? -2 : -3, name);
}

void LuaEndClass(lua_State* L) {
  // Stack: methods table, metatable, constructor.
  lua_createtable(L, 0, 1);
  // Puts the new table below the constructor, so that setfield can take the constructor from the
  // top.
  lua_insert(L, -2);
  lua_setfield(L, -2, "__call");
  // The methods table gets its own metatable, so calling the class name as a function runs the
  // constructor, with the methods table as first argument.
  lua_setmetatable(L, -3);
  lua_pop(L, 2);
}
