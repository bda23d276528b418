#pragma once
// Argument checks and value helpers shared by the script libraries.
#include <lua.hpp>

// A trajectory as the object bindings exchange it: 13 floats in this order.
struct Trajectory {
  float position[3];
  float velocity[3];
  float angularVelocity[3];
  float orientation[4];  // x, y, z, w
};

// The neutral trajectory: zero vectors, orientation (0, 0, 0, 1).
Trajectory NeutralTrajectory();

// The storage (3 or 4 floats) of the gvector or quaternion at an index, or
// Lua's argument error "gvector expected, got <type>" (or "quaternion ...").
float* CheckGVector(lua_State* L, int index);
float* CheckQuaternion(lua_State* L, int index);

// Whether stack slot 5 holds a gvector; never raises.
bool IsGVectorArg(lua_State* L);

// 1 for any value but nil and false, 0 for false; nil or a missing argument
// raises "boolean expected, got nil" (or "no value").
int CheckBoolean(lua_State* L, int index);

// Push a new gvector (zeroed; the caller fills it) or a new quaternion set to
// (0, 0, 0, 1), and return its storage.
float* PushNewGVector(lua_State* L);
float* PushNewQuaternion(lua_State* L);

// Fills a trajectory from the table at the absolute index: neutral values,
// then each of "position", "velocity", "angvelocity" (gvectors) and
// "orientation" (a quaternion) that is present and not nil. A present field
// of the wrong type raises the gvector or quaternion argument error.
void ReadTrajectoryTable(Trajectory* record, lua_State* L, int index);

// Pushes {position, velocity, angvelocity, orientation} of new values.
void PushTrajectoryTable(lua_State* L, const Trajectory& record);

// Pushes {x = row 0, y = row 1, z = row 2} of a row-major 3x3 matrix.
void PushMatrixTable(lua_State* L, const float* matrix);
