#pragma once
// Argument checks and value helpers shared by the script libraries.
#include <lua.hpp>

#include "gk/gkquat.h"
#include "gk/gkvector.h"

// A trajectory as the object bindings exchange it: 13 floats in this order.
// A default-made one is neutral: zero vectors, orientation (0, 0, 0, 1).
struct Trajectory {
  Float3 position;
  Float3 velocity;
  Float3 angularVelocity;
  Quat orientation;
};

// The storage of the gvector or quaternion at a stack index, or Lua's
// argument error "gvector expected, got <type>" (or "quaternion ...").
Float3* CheckGVector(lua_State* L, int index);
Quat* CheckQuaternion(lua_State* L, int index);

// Whether stack slot 5 holds a gvector; never raises.
bool IsGVectorArg(lua_State* L);

// 1 for any value but nil and false, 0 for false; nil or a missing argument
// raises "boolean expected, got nil" (or "no value").
int CheckBoolean(lua_State* L, int index);

// Push a new gvector (zeroed; the caller fills it) or a new quaternion set to
// (0, 0, 0, 1), and return its storage.
Float3* PushNewGVector(lua_State* L);
Quat* PushNewQuaternion(lua_State* L);
// Pushes a new gvector holding the value.
inline void PushVector(lua_State* L, const Float3& v) { *PushNewGVector(L) = v; }

// Fills a trajectory from the table at the absolute index: neutral values,
// then each of "position", "velocity", "angvelocity" (gvectors) and
// "orientation" (a quaternion) that is present and not nil. A present field
// of the wrong type raises the gvector or quaternion argument error.
void ReadTrajectoryTable(Trajectory* record, lua_State* L, int index);

// Pushes {position, velocity, angvelocity, orientation} of new values.
void PushTrajectoryTable(lua_State* L, const Trajectory& record);

// Pushes {x = row 0, y = row 1, z = row 2} of a row-major 3x3 matrix.
void PushMatrixTable(lua_State* L, const float matrix[9]);
