/*
 * Builds the basis that stands in for the ship's orientation and keeps it in g_world_frame.
 * UpdateWorldReferenceFrame works only while g_fixed_orientation_look is set:
 * ComputeWorldReferenceFrame reads the script override afresh, the result is stored and
 * g_world_frame_changed is raised. GetWorldReferenceFrame then hands out the stored copy without
 * recomputing it.
 */
#include "client/camera/worldframe.h"

#include <lua.hpp>

#include "client/camera/camerastate.h"
#include "client/camera/framerows.h"
#include "lua/base/luanumbers.h"
#include "lua/base/luapcall.h"
#include "objects/object.h"

namespace {

constexpr int32_t kSmallStationBlip = 11;
constexpr float kSmallStationRadius = 180.0f;

// The source's forward direction flattened onto the level plane; looking
// straight up or down, its up axis (turned to point forward) stands in.
Float3 LevelForward(const Matrix3& source) {
  Float3 f{source.m[2][0], 0, source.m[2][2]};
  // This is a squared length: a unit forward axis within about 0.18 degrees of vertical is too
  // short here to normalise reliably.
  if (f.x * f.x + f.z * f.z < 0.00001f) {
    f = {source.m[1][0], 0, source.m[1][2]};
    // Looking up, the up axis leans backward and is negated; looking down, it already points
    // forward.
    if (!(source.m[2][1] < 0)) f = -f;
  }
  return Normalised(f);
}

}  // namespace

bool GetWorldReferenceFrame(Matrix3& out) {
  if (!g_fixed_orientation_look) return false;
  out = g_world_frame;
  return true;
}

int32_t WorldFrameOverride() {
  lua_State* L = LuaState;
  if (!L) return 0;
  // Read raw: this runs outside any protected call (from the frame too), so
  // a script's metamethod must not get to raise here.
  lua_pushliteral(L, "sandbox");
  lua_rawget(L, LUA_GLOBALSINDEX);
  int32_t value = 0;
  if (lua_istable(L, -1)) {
    lua_pushliteral(L, "OverrideFixedWorldOrientation");
    lua_rawget(L, -2);
    if (lua_isboolean(L, -1)) {
      value = lua_toboolean(L, -1);
    } else if (lua_isnumber(L, -1)) {
      value = ClampToInt32(lua_tonumber(L, -1));
    }
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  return value;
}

Object* FindSmallStation() {
  if (!g_object_engine) return nullptr;
  for (ObjectNode* node = g_object_engine->remote_objects.First(); node; node = node->next) {
    Object* object = node->value;
    if (!object) continue;
    // Preset so that an object which leaves the value alone cannot match.
    int32_t blip = -1;
    object->Do(84, &blip);
    if (blip == kSmallStationBlip && object->radius < kSmallStationRadius) return object;
  }
  return nullptr;
}

Matrix3 ComputeWorldReferenceFrame(const Matrix3& source) {
  const int32_t override = WorldFrameOverride();
  if (override == 0) {
    const Float3 f = LevelForward(source);
    Matrix3 out;
    // Up crossed with forward: forward (0, 0, 1) gives right (1, 0, 0).
    SetRow(out, 0, Normalised({f.z, 0, -f.x}));
    SetRow(out, 1, {0, 1, 0});
    SetRow(out, 2, f);
    return out;
  }
  // With no matching station, 2 falls through to the view frame.
  if (override == 2) {
    if (Object* station = FindSmallStation()) {
      const Float3 f = LevelForward(source);
      const Float3 up = MatrixRow(station->GetRotationMatrix(), 1);
      Matrix3 out;
      const Float3 right = Normalised(Cross(up, f));
      SetRow(out, 0, right);
      SetRow(out, 1, up);
      // Forward is rebuilt from right and up, so the rows stay perpendicular when the station is
      // tilted against the level forward.
      SetRow(out, 2, Normalised(Cross(right, up)));
      return out;
    }
  }
  return g_view_frame;
}

void UpdateWorldReferenceFrame(const Matrix3& source) {
  if (!g_fixed_orientation_look) return;
  g_world_frame = ComputeWorldReferenceFrame(source);
  g_world_frame_changed = 1;
}
