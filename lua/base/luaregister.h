#pragma once
// Putting native functions, tables and classes into the Lua state.
#include <functional>
#include <lua.hpp>

// Installs a native function as field name of the global table tableName,
// creating the table when that global is nil (a global of another type
// raises Lua's indexing error). With no table name it sets the global name.
void RegisterInTable(lua_State* L, const char* tableName, const char* name, lua_CFunction function);

// luaL_register under the library's name; leaves the table on the stack.
void LuaRegisterLibrary(lua_State* L, const char* name, const luaL_Reg* functions);

// A script function that is meant to do nothing and return nothing.
int LuaNoOp(lua_State* L);

// Sees every name the registration functions above (and the class binding)
// put into the state: table is the table or class name, or null for a
// global. Returns the previous observer.
using LuaRegistrationObserver = std::function<void(const char* table, const char* name)>;
LuaRegistrationObserver SetLuaRegistrationObserver(LuaRegistrationObserver observer);
void NoteLuaRegistration(const char* table, const char* name);

// The block of the userdata of class className at a stack index (relative
// or absolute), or Lua's argument error "<className> expected, got <type>".
void* LuaCheckInstance(lua_State* L, int index, const char* className);

// The shape shared by bound classes. LuaBeginClass pushes the methods table
// (also set as the global className) and the metatable (registered under
// className) holding __metatable, __index, __tostring and the given __gc.
// LuaAddClassMember stores the function on top under a name: "__add",
// "__sub", "__mul", "__div", "__unm" and "__newindex" go into the metatable,
// everything else into the methods table. LuaEndClass takes the constructor
// on top as the methods table's __call and pops the two tables.
void LuaBeginClass(lua_State* L, const char* className, lua_CFunction gc);
void LuaAddClassMember(lua_State* L, const char* className, const char* name);
void LuaEndClass(lua_State* L);

// Keeps the value at a stack index reachable for the anchor's lifetime, so a
// method whose object has been taken off the stack cannot have it collected
// under it when the method allocates. Anchors live in one table per state
// (PushCallAnchorTable; the class binding gives it to every method as an
// upvalue) indexed by depth: an anchor takes the slot after the last one in
// use and clears it when it goes. Calls nest strictly (C calls return, and
// errors unwind, last in first out), so the slots in use are always 1 to
// the depth, and nested calls on one object each keep their own. Letting go
// needs no memory, so it is safe while an error unwinds.
//
// Clears one slot of the state's table of call anchors.
void ClearCallAnchor(lua_State* L, int slot);

class LuaCallAnchor {
 public:
  // table: the anchor table's index, absolute or a pseudo-index.
  LuaCallAnchor(lua_State* L, int index, int table) : m_L(L), m_table(table) {
    const int slot = static_cast<int>(lua_objlen(L, table)) + 1;
    lua_pushvalue(L, index);
    lua_rawseti(L, table, slot);
    m_slot = slot;
  }
  // Lets go when the call returns. Clearing an existing slot allocates
  // nothing; Lua keeps a few spare stack slots beyond every frame's limit,
  // so the push always fits, also above a call's results.
  void Release() {
    lua_pushnil(m_L);
    lua_rawseti(m_L, m_table, m_slot);
    m_slot = 0;
  }
  // Unreleased, an error is unwinding: the state's current call is then the
  // one that raised it, so the table is found through the registry.
  ~LuaCallAnchor() {
    if (m_slot) ClearCallAnchor(m_L, m_slot);
  }
  LuaCallAnchor(const LuaCallAnchor&) = delete;
  LuaCallAnchor& operator=(const LuaCallAnchor&) = delete;

 private:
  lua_State* m_L;
  int m_table;
  int m_slot = 0;
};

// Pushes the state's table of call anchors, making it on first use.
void PushCallAnchorTable(lua_State* L);

// Keeps a new userdata reachable while its object is constructed in it, off
// the stack, so that the constructor sees only its own arguments there. Takes
// the userdata on top of the stack; lets it go when the anchor goes out of
// scope, also when the constructor raises an error. Letting go needs no
// memory, so it is safe while an error unwinds.
class LuaConstructionAnchor {
 public:
  LuaConstructionAnchor(lua_State* L, void* block);
  ~LuaConstructionAnchor();
  LuaConstructionAnchor(const LuaConstructionAnchor&) = delete;
  LuaConstructionAnchor& operator=(const LuaConstructionAnchor&) = delete;

  // Pushes the anchored userdata.
  void PushUserdata();

 private:
  lua_State* m_L;
  void* m_block;
};
