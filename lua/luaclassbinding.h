#pragma once
// Binds an engine class T to Lua as a userdata class.
//
// T supplies:
//   static const char className[];
//   static const LuaClassBinding<T>::RegType methods[];   // ends with {nullptr, nullptr}
//   a constructor taking lua_State* (reading the call's arguments from index
//   1) or taking nothing, and a destructor.
//
// The global className is the methods table; calling it constructs an
// instance in a userdata block of exactly sizeof(T). getmetatable of an
// instance answers the methods table, fields are looked up there, and the
// entries "__add", "__sub", "__mul", "__div", "__unm" and "__newindex" work
// as operators on the instance (which must be the left operand). The
// garbage collector runs the destructor once.
#include <lua.hpp>
#include <new>
#include <type_traits>

#include "lua/base/luaregister.h"

template <class T>
class LuaClassBinding {
 public:
  struct RegType {
    const char* name;
    int (T::*mfunc)(lua_State* L);
  };

  static void Register(lua_State* L) {
    static_assert(alignof(T) <= alignof(double), "userdata blocks are aligned for doubles and pointers");
    LuaBeginClass(L, T::className, DestroyFunction());
    // Every method keeps the class metatable (to check its object without
    // looking the class up by name) and the anchor table at hand.
    for (const RegType* entry = T::methods; entry->name; ++entry) {
      lua_pushlightuserdata(L, const_cast<RegType*>(entry));
      luaL_getmetatable(L, T::className);
      PushCallAnchorTable(L);
      lua_pushcclosure(L, CallMember, 3);
      LuaAddClassMember(L, T::className, entry->name);
    }
    // The constructor keeps the metatable at hand.
    luaL_getmetatable(L, T::className);
    lua_pushcclosure(L, Construct, 1);
    LuaEndClass(L);
  }

  // The instance at a stack index, or Lua's argument error
  // ("<className> expected, got <type>").
  static T* Check(lua_State* L, int index) { return static_cast<T*>(LuaCheckInstance(L, index, T::className)); }

 private:
  static lua_CFunction DestroyFunction() {
    if constexpr (std::is_trivially_destructible_v<T>) {
      return LuaNoOp;
    } else {
      return Destroy;
    }
  }

  // Upvalues: the method entry, the class metatable, the anchor table.
  static int CallMember(lua_State* L) {
    void* block = lua_touserdata(L, 1);
    bool ours = false;
    if (block && lua_getmetatable(L, 1)) {
      ours = lua_rawequal(L, -1, lua_upvalueindex(2));
      lua_pop(L, 1);
    }
    if (!ours) Check(L, 1);  // raises the class's argument error
    T* object = static_cast<T*>(block);
    // The method sees its arguments from index 1; the anchor keeps the object
    // alive when that was its only reference (a temporary's method call).
    LuaCallAnchor keep(L, 1, lua_upvalueindex(3));
    lua_remove(L, 1);
    const auto* entry = static_cast<const RegType*>(lua_touserdata(L, lua_upvalueindex(1)));
    const int results = (object->*(entry->mfunc))(L);
    keep.Release();
    return results;
  }

  // __call of the class table: (class table, arguments...). The block gets
  // its metatable, and with it its __gc, only once T stands in it, so a
  // constructor that raises leaves plain memory for the collector.
  // The function can also be fetched and called without the class table
  // (getmetatable(Class).__call()): then there is nothing to remove.
  static int Construct(lua_State* L) {
    if (lua_gettop(L) > 0) lua_remove(L, 1);
    void* block = lua_newuserdata(L, sizeof(T));
    LuaConstructionAnchor anchor(L, block);
    if constexpr (std::is_constructible_v<T, lua_State*>) {
      new (block) T(L);
    } else {
      new (block) T();
    }
    lua_settop(L, 0);
    anchor.PushUserdata();
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_setmetatable(L, -2);
    return 1;
  }

  static int Destroy(lua_State* L) {
    void* block = lua_touserdata(L, 1);
    if (!block || !lua_getmetatable(L, 1)) return 0;
    luaL_getmetatable(L, T::className);
    const bool ours = lua_rawequal(L, -1, -2);
    lua_pop(L, 2);
    if (!ours) return 0;
    static_cast<T*>(block)->~T();
    // A destroyed block is no longer an instance: no method and no second
    // __gc can reach it as a T.
    lua_pushnil(L);
    lua_setmetatable(L, 1);
    return 0;
  }
};
