#pragma once
// The scripts' answers to the engine's questions, for the object tests: a
// Lua state installed as LuaState whose FindInventoryItem,
// GetFirstInventoryItem, GetNextInventoryItem, IsTeammate and IsInMyGroup
// answer from lists the test fills. The ship tables are forgotten on both
// ends, so a test's palette or skins do not reach the next test.
#include <algorithm>
#include <cstdint>
#include <lua.hpp>
#include <map>
#include <utility>
#include <vector>

#include "lua/base/luapcall.h"
#include "lua/clientqueries.h"
#include "lua/inventoryitem.h"
#include "lua/scriptlibraries.h"

namespace kestest {

class ScriptAnswers {
 public:
  ScriptAnswers() : m_L(luaL_newstate()), m_old(LuaState) {
    luaL_openlibs(m_L);
    RegisterGVectorClass(m_L);
    RegisterInventoryItemClass(m_L);
    lua_settop(m_L, 0);
    DefineIn(m_L);
    LuaState = m_L;
    // The object model asks through its hooks, which InitLua would fill.
    RegisterClientQueryHooks();
    ForgetShipTables();
  }
  ~ScriptAnswers() {
    ForgetShipTables();
    LuaState = m_old;
    lua_close(m_L);
  }
  ScriptAnswers(const ScriptAnswers&) = delete;
  ScriptAnswers& operator=(const ScriptAnswers&) = delete;

  lua_State* state() const { return m_L; }
  // Collects the values the functions handed out, with the item handles
  // they held.
  void CollectGarbage() { lua_gc(m_L, LUA_GCCOLLECT, 0); }
  // Defines the answering functions in another state as well, for tests
  // that install a script state of their own as LuaState.
  void DefineIn(lua_State* L) {
    Define(L, "FindInventoryItem", Find);
    Define(L, "GetFirstInventoryItem", First);
    Define(L, "GetNextInventoryItem", Next);
    Define(L, "IsTeammate", IsTeammate);
    Define(L, "IsInMyGroup", IsInMyGroup);
  }

  // FindInventoryItem answers from these, and the walk goes through them in
  // id order.
  std::map<int32_t, InventoryItemHandle> items;
  // Ids FindInventoryItem was asked for.
  std::vector<int32_t> lookups;
  // IsTeammate(a, b) is true for these pairs, IsInMyGroup for these owners.
  std::vector<std::pair<uint16_t, uint16_t>> teammates;
  std::vector<uint16_t> group;

 private:
  void Define(lua_State* L, const char* name, lua_CFunction function) {
    lua_pushlightuserdata(L, this);
    lua_pushcclosure(L, function, 1);
    lua_setglobal(L, name);
  }
  static ScriptAnswers* Self(lua_State* L) {
    return static_cast<ScriptAnswers*>(lua_touserdata(L, lua_upvalueindex(1)));
  }
  static int Push(lua_State* L, InventoryItemHandle item) {
    PushInventoryItemHandle(L, item);
    return 1;
  }
  static int Find(lua_State* L) {
    ScriptAnswers* self = Self(L);
    const auto id = static_cast<int32_t>(lua_tonumber(L, 1));
    self->lookups.push_back(id);
    auto found = self->items.find(id);
    return Push(L, found == self->items.end() ? InventoryItemHandle() : found->second);
  }
  static int First(lua_State* L) {
    ScriptAnswers* self = Self(L);
    self->m_walk = self->items.begin();
    return Next(L);
  }
  static int Next(lua_State* L) {
    ScriptAnswers* self = Self(L);
    if (self->m_walk == self->items.end()) return Push(L, {});
    return Push(L, (self->m_walk++)->second);
  }
  static int IsTeammate(lua_State* L) {
    const ScriptAnswers* self = Self(L);
    const std::pair<uint16_t, uint16_t> pair(static_cast<uint16_t>(lua_tonumber(L, 1)),
                                             static_cast<uint16_t>(lua_tonumber(L, 2)));
    lua_pushboolean(L, std::find(self->teammates.begin(), self->teammates.end(), pair) != self->teammates.end());
    return 1;
  }
  static int IsInMyGroup(lua_State* L) {
    const ScriptAnswers* self = Self(L);
    const auto owner = static_cast<uint16_t>(lua_tonumber(L, 1));
    lua_pushboolean(L, std::find(self->group.begin(), self->group.end(), owner) != self->group.end());
    return 1;
  }

  lua_State* m_L;
  lua_State* m_old;
  std::map<int32_t, InventoryItemHandle>::iterator m_walk = items.end();
};

}  // namespace kestest
