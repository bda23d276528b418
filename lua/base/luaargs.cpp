/*
 * Moves vectors, quaternions and trajectories between C++ and Lua userdata. Two metatable names
 * tie both directions together: the push helpers attach the metatable registered under a name, and
 * the check helpers test against the same name.
 */
#include "lua/base/luaargs.h"

#include <new>
#include <type_traits>

#include "lua/base/luaregister.h"

namespace {

constexpr const char* kGVector = "gvector";
constexpr const char* kQuaternion = "quaternion";

// Lua owns the block, so the returned pointer holds only while the value stays reachable, at first
// through its stack slot.
template <class T>
T* PushNewValue(lua_State* L, const char* className) {
  T* storage = new (lua_newuserdata(L, sizeof(T))) T();
  luaL_getmetatable(L, className);
  lua_setmetatable(L, -2);
  return storage;
}

// Copies a present, non-nil field of the table at index into dest.
template <class T>
void ReadField(lua_State* L, int index, const char* key, T* dest) {
  lua_getfield(L, index, key);
  if (!lua_isnil(L, -1)) {
    if constexpr (std::is_same_v<T, Quat>) {
      *dest = *CheckQuaternion(L, -1);
    } else {
      *dest = *CheckGVector(L, -1);
    }
  }
  // Runs for nil too, so each field leaves the stack level unchanged.
  lua_pop(L, 1);
}

}  // namespace

Float3* CheckGVector(lua_State* L, int index) { return static_cast<Float3*>(LuaCheckInstance(L, index, kGVector)); }

Quat* CheckQuaternion(lua_State* L, int index) { return static_cast<Quat*>(LuaCheckInstance(L, index, kQuaternion)); }

bool IsGVectorArg(lua_State* L) {
  // A value without a metatable pushes nothing, so this early return leaves the stack balanced.
  if (!lua_touserdata(L, 5) || !lua_getmetatable(L, 5)) return false;
  luaL_getmetatable(L, kGVector);
  const bool same = lua_rawequal(L, -1, -2);
  lua_pop(L, 2);
  return same;
}

int CheckBoolean(lua_State* L, int index) {
  // Does not return. The number 0 passes on and gives 1, since Lua counts it as true.
  if (lua_isnoneornil(L, index)) luaL_typerror(L, index, "boolean");
  return lua_toboolean(L, index) ? 1 : 0;
}

Float3* PushNewGVector(lua_State* L) { return PushNewValue<Float3>(L, kGVector); }

Quat* PushNewQuaternion(lua_State* L) { return PushNewValue<Quat>(L, kQuaternion); }

// An error part way leaves the record half filled: a number under "velocity" raises after the
// position was read.
void ReadTrajectoryTable(Trajectory* record, lua_State* L, int index) {
  *record = Trajectory();
  ReadField(L, index, "position", &record->position);
  ReadField(L, index, "velocity", &record->velocity);
  ReadField(L, index, "angvelocity", &record->angularVelocity);
  ReadField(L, index, "orientation", &record->orientation);
}

void PushTrajectoryTable(lua_State* L, const Trajectory& record) {
  lua_createtable(L, 0, 4);
  *PushNewGVector(L) = record.position;
  lua_setfield(L, -2, "position");
  *PushNewGVector(L) = record.velocity;
  lua_setfield(L, -2, "velocity");
  *PushNewGVector(L) = record.angularVelocity;
  lua_setfield(L, -2, "angvelocity");
  *PushNewQuaternion(L) = record.orientation;
  lua_setfield(L, -2, "orientation");
}

void PushMatrixTable(lua_State* L, const float matrix[9]) {
  lua_createtable(L, 0, 3);
  static const char* const kRows[] = {"x", "y", "z"};
  for (int row = 0; row < 3; ++row) {
    *PushNewGVector(L) = {matrix[row * 3], matrix[row * 3 + 1], matrix[row * 3 + 2]};
    // Pops the vector, so the table is on top again; row 1 stores elements 3, 4 and 5 under "y".
    lua_setfield(L, -2, kRows[row]);
  }
}
