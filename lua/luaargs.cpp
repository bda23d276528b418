/*
 * Moves vectors, quaternions, trajectories and matrices between C++ float arrays and Lua values.
 * The Check functions return a pointer into the userdata itself, while the table readers and
 * writers copy floats, so a filled Trajectory does not depend on the Lua values it came from.
 */
#include "lua/luaargs.h"

#include <cstring>

#include "lua/luaregister.h"

namespace {

constexpr const char* kGVector = "gvector";
constexpr const char* kQuaternion = "quaternion";

// The size is in floats, so a quaternion takes 4 * sizeof(float) bytes. The metatable is looked up
// by class name, so the class must be registered first.
float* PushNewValue(lua_State* L, const char* className, int floats) {
  auto* storage = static_cast<float*>(lua_newuserdata(L, sizeof(float) * floats));
  std::memset(storage, 0, sizeof(float) * floats);
  luaL_getmetatable(L, className);
  lua_setmetatable(L, -2);
  return storage;
}

void PushGVector(lua_State* L, const float* v) { std::memcpy(PushNewGVector(L), v, sizeof(float) * 3); }

// Copies a present, non-nil field of the table at index into dest.
void ReadField(lua_State* L, int index, const char* key, bool quaternion, float* dest) {
  lua_getfield(L, index, key);
  if (!lua_isnil(L, -1)) {
    if (quaternion) {
      // Copied before the pop below, because the storage belongs to the userdata that the stack
      // keeps alive.
      std::memcpy(dest, CheckQuaternion(L, -1), sizeof(float) * 4);
    } else {
      std::memcpy(dest, CheckGVector(L, -1), sizeof(float) * 3);
    }
  }
  lua_pop(L, 1);
}

}  // namespace

Trajectory NeutralTrajectory() {
  Trajectory t{};
  t.orientation[3] = 1.0f;
  return t;
}

float* CheckGVector(lua_State* L, int index) { return static_cast<float*>(LuaCheckInstance(L, index, kGVector)); }

float* CheckQuaternion(lua_State* L, int index) { return static_cast<float*>(LuaCheckInstance(L, index, kQuaternion)); }

bool IsGVectorArg(lua_State* L) {
  // lua_getmetatable pushes nothing when it fails, so this early return leaves the stack balanced.
  if (!lua_touserdata(L, 5) || !lua_getmetatable(L, 5)) return false;
  luaL_getmetatable(L, kGVector);
  const bool same = lua_rawequal(L, -1, -2);
  lua_pop(L, 2);
  return same;
}

int CheckBoolean(lua_State* L, int index) {
  // luaL_typerror does not return. Below it only false gives 0; the number 0 and an empty string
  // give 1, as in Lua.
  if (lua_isnoneornil(L, index)) luaL_typerror(L, index, "boolean");
  return lua_toboolean(L, index) ? 1 : 0;
}

float* PushNewGVector(lua_State* L) { return PushNewValue(L, kGVector, 3); }

float* PushNewQuaternion(lua_State* L) {
  float* q = PushNewValue(L, kQuaternion, 4);
  q[3] = 1.0f;
  return q;
}

void ReadTrajectoryTable(Trajectory* record, lua_State* L, int index) {
  *record = NeutralTrajectory();
  // A table holding only a position keeps zero velocities and the identity orientation. An error
  // on a later field leaves the earlier ones already written.
  ReadField(L, index, "position", false, record->position);
  ReadField(L, index, "velocity", false, record->velocity);
  ReadField(L, index, "angvelocity", false, record->angularVelocity);
  ReadField(L, index, "orientation", true, record->orientation);
}

void PushTrajectoryTable(lua_State* L, const Trajectory& record) {
  lua_createtable(L, 0, 4);
  PushGVector(L, record.position);
  lua_setfield(L, -2, "position");
  PushGVector(L, record.velocity);
  lua_setfield(L, -2, "velocity");
  PushGVector(L, record.angularVelocity);
  lua_setfield(L, -2, "angvelocity");
  std::memcpy(PushNewQuaternion(L), record.orientation, sizeof record.orientation);
  lua_setfield(L, -2, "orientation");
}

void PushMatrixTable(lua_State* L, const float* matrix) {
  lua_createtable(L, 0, 3);
  static const char* const kRows[] = {"x", "y", "z"};
  for (int row = 0; row < 3; ++row) {
    // Row 2 starts at matrix + 6, so "z" receives elements 6 to 8.
    PushGVector(L, matrix + row * 3);
    lua_setfield(L, -2, kRows[row]);
  }
}
