// The script library math3d: 3-D functions over gvectors and quaternions.
#include <cmath>

#include "gk/gkgeometry.h"
#include "gk/gkmatrix.h"
#include "lua/base/luaargs.h"
#include "lua/base/luanumbers.h"
#include "lua/base/luaregister.h"
#include "lua/bitlib.h"
#include "lua/scriptlibraries.h"
#include "objectengine/collisionprims.h"
#include "platform/crt.h"

namespace {

int ReturnVector(lua_State* L, const Float3& value) {
  *PushNewGVector(L) = value;
  return 1;
}

int PushNil(lua_State* L) {
  lua_pushnil(L);
  return 1;
}

// v turned by the transposed rotation matrix of q.
int RotateGVector(lua_State* L) {
  const Float3 v = *CheckGVector(L, 1);
  Matrix3 m;
  QuatToMatrix3(m, *CheckQuaternion(L, 2));
  return ReturnVector(
      L, {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0], v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
          v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]});
}

int QuatToMatrix(lua_State* L) {
  Matrix3 m;
  QuatToMatrix3(m, *CheckQuaternion(L, 1));
  PushMatrixTable(L, &m.m[0][0]);
  return 1;
}

// A point at distance r whose sine of elevation is spread evenly between lo
// and hi, from two draws of the C runtime's generator.
int RandomGVector(lua_State* L) {
  const double r = lua_tonumber(L, 1), lo = lua_tonumber(L, 2), hi = lua_tonumber(L, 3);
  const double azimuth = plat::CrtRand() * 6.28318530718 / 32767;
  const double elevation = std::asin(plat::CrtRand() * (hi - lo) / 32767 + lo);
  return ReturnVector(L, {static_cast<float>(r * std::cos(elevation) * std::cos(azimuth)),
                          static_cast<float>(r * std::cos(elevation) * std::sin(azimuth)),
                          static_cast<float>(r * std::sin(elevation))});
}

// The two gvector arguments, checked in order.
struct VectorPair {
  explicit VectorPair(lua_State* L) : v(*CheckGVector(L, 1)), w(*CheckGVector(L, 2)) {}
  Float3 v, w;
};

// Nothing when either argument is an explicit nil.
int MakeQuatFromGVectors(lua_State* L) {
  if (lua_type(L, 1) == LUA_TNIL || lua_type(L, 2) == LUA_TNIL) return 0;
  const VectorPair a(L);
  QuatFromTo(*PushNewQuaternion(L), a.v, a.w);
  return 1;
}

int MapToSphere(lua_State* L) {
  Float3 point;
  ArcballPoint(point, LooseFloat(L, 1), LooseFloat(L, 2));
  return ReturnVector(L, point);
}

int AddVector(lua_State* L) {
  const VectorPair a(L);
  return ReturnVector(L, a.v + a.w);
}
int SubtractVector(lua_State* L) {
  const VectorPair a(L);
  return ReturnVector(L, a.v - a.w);
}
int CrossVector(lua_State* L) {
  const VectorPair a(L);
  return ReturnVector(L, Cross(a.v, a.w));
}

// The squared distance from p to the segment a-b and the parameter of the
// closest point.
int PointSegSqrDist(lua_State* L) {
  const Float3 p = *CheckGVector(L, 1), a = *CheckGVector(L, 2), b = *CheckGVector(L, 3);
  float t = 0;
  lua_pushnumber(L, PointSegmentSqrDistance(p, a, b, t));
  lua_pushnumber(L, t);
  return 2;
}

// The earliest time at which points a and b, moving at constant velocities,
// come within r of each other: 0 when they already are, nil when they never
// will (or only did in the past).
int ShipTorpedoCollisionCheck(lua_State* L) {
  const Float3 pa = *CheckGVector(L, 1), va = *CheckGVector(L, 2);
  const Float3 pb = *CheckGVector(L, 3), vb = *CheckGVector(L, 4);
  const float r = LooseFloat(L, 5);
  const Float3 d = pb - pa;
  const float c = LengthSquared(d) - r * r;
  if (c <= 0) {
    lua_pushnumber(L, 0);
    return 1;
  }
  const Float3 v = vb - va;
  const float f = LengthSquared(v);
  if (f <= 1e-5f) return PushNil(L);
  const float g = 2 * Dot(v, d);
  const float disc = g * g - 4 * f * c;
  if (disc < 0) return PushNil(L);
  const float root = std::sqrt(disc);
  for (float t : {(-root - g) / (2 * f), (root - g) / (2 * f)}) {
    if (t > 0) {
      lua_pushnumber(L, t);
      return 1;
    }
  }
  return PushNil(L);
}

const luaL_Reg kMath3dFunctions[] = {
    {"BitAnd", LuaBitAnd},
    {"RotateGVector", RotateGVector},
    {"QuatToMatrix", QuatToMatrix},
    {"RandomGVector", RandomGVector},
    {"MakeQuatFromGVectors", MakeQuatFromGVectors},
    {"MapToSphere", MapToSphere},
    {"addvector", AddVector},
    {"subtractvector", SubtractVector},
    {"crossvector", CrossVector},
    {"PointSegSqrDist", PointSegSqrDist},
    {"ShipTorpedoCollisionCheck", ShipTorpedoCollisionCheck},
    {nullptr, nullptr},
};

}  // namespace

void RegisterMath3dLibrary(lua_State* L) { LuaRegisterLibrary(L, "math3d", kMath3dFunctions); }
