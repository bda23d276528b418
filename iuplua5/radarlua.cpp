/*
 * Lua entry points through which scripts configure and query the HUD: each takes its arguments
 * from the Lua stack, converts them and writes a HUD field or calls a RadarHUD method. State lives
 * in the global HUD, apart from the storm flag, which goes to the sensor ranges. World objects are
 * named either by an object userdata or by an owner and serial pair that is packed into a key.
 * Selection requests pass through the HUD's own target check, so a script can ask for a target but
 * not force one. The return value of each function is the number of results it left on the stack.
 */
#include "iuplua5/radarlua.h"

#include <cmath>
#include <cstdio>

#include "gk/supervisor/sensorranges.h"
#include "gk/supervisor/supervisor.h"
#include "iuplua5/radarhud.h"
#include "iuplua5/radarobjects.h"
#include "lua/base/luanumbers.h"
#include "lua/objecthold.h"
#include "lua/oeobject.h"
#include "objectengine/oe.h"

namespace {

constexpr int32_t kAimFlagsBase = 12;

// A number or numeric string.
bool IsNumber(lua_State* L, int index) { return lua_isnumber(L, index) != 0; }

// A number as a 16-bit owner id or serial: truncated, its low bits.
uint16_t KeyPart(lua_State* L, int index) { return static_cast<uint16_t>(NumberToUint32(lua_tonumber(L, index))); }

// Takes the owner at the given index and the serial at the next. Callers test both with IsNumber
// first, since a non-number would otherwise silently become 0.
ObjectKey KeyArguments(lua_State* L, int owner) { return MakeObjectKey(KeyPart(L, owner), KeyPart(L, owner + 1)); }

// The OEObject at the index, or null for any other value (no error).
Object** TestOEObject(lua_State* L, int index) {
  // lua_getmetatable pushes nothing when there is no metatable, so this early return leaves the
  // stack balanced.
  if (lua_type(L, index) != LUA_TUSERDATA || !lua_getmetatable(L, index)) return nullptr;
  luaL_getmetatable(L, LuaOEObject::className);
  const bool same = lua_rawequal(L, -1, -2) != 0;
  // Drops both metatables, so the index means the same slot again for CheckOEObject even if it is
  // negative.
  lua_pop(L, 2);
  return same ? CheckOEObject(L, index) : nullptr;
}

// A required number: false (and nothing done) when it is missing.
bool RequiredFloat(lua_State* L, int index, float& value) {
  if (!IsNumber(L, index)) return false;
  value = static_cast<float>(lua_tonumber(L, index));
  return true;
}

}  // namespace

int LuaGameStorm(lua_State* L) {
  // Lua truth: nil, false or no argument clears the flag, while the number 0 sets it.
  g_sensor_ranges.stormFlag = lua_toboolean(L, 1) ? 1 : 0;
  return 0;
}

int LuaRadarSetHUDIcon(lua_State* L) {
  RadarHUD* hud = g_radar_hud;
  if (!hud || lua_gettop(L) < 2) return 0;
  const int type = lua_type(L, 2);
  if (type != LUA_TSTRING && type != LUA_TNUMBER) return 0;
  hud->SetNavIcon(LenientInt32(L, 1), lua_tostring(L, 2));
  return 0;
}

int LuaRadarSetAimDirIconSize(lua_State* L) {
  float size = 0;
  if (g_radar_hud && RequiredFloat(L, 1, size)) g_radar_hud->m_sizes.aimIcon = size;
  return 0;
}

int LuaRadarSetAimDirIcon(lua_State* L) {
  if (g_radar_hud && lua_type(L, 1) == LUA_TSTRING) g_radar_hud->SetAimDirIcon(lua_tostring(L, 1));
  return 0;
}

int LuaRadarSetAimDirIconColor(lua_State* L) {
  RadarHUD* hud = g_radar_hud;
  if (!hud) return 0;
  for (int i = 0; i < 4; ++i) hud->m_aimMaterial.diffuse[i] = LooseFloat(L, i + 1);
  const char* blend = lua_type(L, 5) == LUA_TSTRING ? lua_tostring(L, 5) : nullptr;
  int32_t mode = 0;
  // Only the first character counts, and with no match the mode stays 0. For example "+" gives 3 |
  // 12 = 15, and no blend string gives 12.
  if (blend && blend[0] == '&') mode = 8193;
  if (blend && blend[0] == '*') mode = 33;
  if (blend && blend[0] == '+') mode = 3;
  hud->m_aimMaterial.flags = static_cast<uint32_t>(mode | kAimFlagsBase);
  return 0;
}

int LuaRadarSetWormholeIconSize(lua_State* L) {
  float size = 0;
  if (g_radar_hud && RequiredFloat(L, 1, size)) g_radar_hud->m_sizes.navIcon = size;
  return 0;
}

int LuaRadarSetNavpointFontHeight(lua_State* L) {
  float height = 0;
  if (g_radar_hud && RequiredFloat(L, 1, height)) g_radar_hud->SetNavpointFontHeight(height);
  return 0;
}

int LuaRadarSetNavDestinationArrowIconSize(lua_State* L) {
  float size = 0;
  if (g_radar_hud && RequiredFloat(L, 1, size)) g_radar_hud->SetDestinationArrowSize(size);
  return 0;
}

int LuaRadarSetDestArrows(lua_State* L) {
  if (!g_radar_hud) return 0;
  const int type = lua_type(L, 2);
  // Text of another type is passed on as null instead of ending the call, unlike in
  // LuaRadarSetHUDIcon.
  const char* text = type == LUA_TSTRING || type == LUA_TNUMBER ? lua_tostring(L, 2) : nullptr;
  g_radar_hud->SetDestination(LenientInt32(L, 1), text);
  return 0;
}

int LuaRadarGetNearestObjectDistance(lua_State* L) {
  lua_pushnumber(L, g_radar_hud ? g_radar_hud->m_nearestDistance : -1.0f);
  return 1;
}

int LuaRadarAddAWACS(lua_State* L) {
  if (lua_isnoneornil(L, 1)) {
    std::printf("Err: AddAWACS got nil first arg; called by old lua?\n");
    return 0;
  }
  RadarHUD* hud = g_radar_hud;
  // Two call forms: an object followed by four numbers, or owner and serial followed by four
  // numbers. The object form lets the numbers be missing; the other refuses unless all six are
  // numeric.
  if (lua_type(L, 1) == LUA_TUSERDATA) {
    // Raises the type error for any other userdata.
    Object* object = *CheckOEObject(L, 1);
    if (hud && object) {
      hud->SetAWACS(object->id, LooseFloat(L, 2), LooseFloat(L, 3), LooseFloat(L, 4), LooseFloat(L, 5));
    }
    return 0;
  }
  for (int i = 1; i <= 6; ++i) {
    if (!IsNumber(L, i)) return 0;
  }
  if (!hud) return 0;
  const uint16_t owner = KeyPart(L, 1);
  // The local owner's entry is the player's own radar: serial 0.
  const bool local = g_object_engine && g_object_engine->IsLocalOwner(owner);
  const ObjectKey key = MakeObjectKey(owner, local ? 0 : KeyPart(L, 2));
  hud->SetAWACS(key, LooseFloat(L, 3), LooseFloat(L, 4), LooseFloat(L, 5), LooseFloat(L, 6));
  return 0;
}

int LuaRadarRemoveAWACS(lua_State* L) {
  if (g_radar_hud && IsNumber(L, 1) && IsNumber(L, 2)) g_radar_hud->RemoveAWACS(KeyArguments(L, 1));
  return 0;
}

int LuaRadarClearAWACS(lua_State* L) {
  if (g_radar_hud) g_radar_hud->ClearAWACS(lua_toboolean(L, 1) != 0);
  return 0;
}

int LuaRadarSetRadarSelection(lua_State* L) {
  RadarHUD* hud = g_radar_hud;
  if (!hud) return 0;
  if (lua_isnoneornil(L, 1)) {
    hud->SetTarget(0);
  } else if (Object** slot = TestOEObject(L, 1)) {
    // An object userdata whose slot is empty leaves the current target alone; only nil or no
    // argument clears it.
    if (*slot) hud->SetTarget((*slot)->id);
  } else if (IsNumber(L, 1) && IsNumber(L, 2)) {
    hud->SetTarget(KeyArguments(L, 1));
  }
  return 0;
}

int LuaRadarSetRadarSelectionByPoint(lua_State* L) {
  RadarHUD* hud = g_radar_hud;
  bool selected = false;
  if (hud && g_supervisor && IsNumber(L, 1) && IsNumber(L, 2)) {
    // Without a string mode PickTarget gets null and looks for the enemy ship nearest the line of
    // sight, within its front cone.
    const char* mode = lua_type(L, 3) == LUA_TSTRING ? lua_tostring(L, 3) : nullptr;
    Float3 point;
    g_supervisor->ScreenToWorld(&point, static_cast<float>(lua_tonumber(L, 1)), static_cast<float>(lua_tonumber(L, 2)));
    const Float3 origin = g_supervisor->m_camerapos;
    const Float3 way = point - origin;
    const float length = std::sqrt(LengthSquared(way));
    // A point on the camera, or a projection that is not finite, gives no direction to search
    // along.
    if (length > 0 && std::isfinite(length)) {
      Object* found = hud->PickTarget(origin, way * (1.0f / length), mode);
      ObjectHold hold(found);
      if (found && hud->CheckTarget(found->id) != 0) {
        hud->SetTarget(found->id);
        selected = true;
      }
    }
  }
  lua_pushboolean(L, selected);
  return 1;
}

int LuaRadarGetRadarSelectionID(lua_State* L) {
  // Not a pure read: GetTargetObject drops a target that fails its check and starts the re-acquire
  // delay. The script then gets no values.
  Object* target = g_radar_hud ? g_radar_hud->GetTargetObject() : nullptr;
  if (!target) return 0;
  lua_pushnumber(L, target->Owner());
  lua_pushnumber(L, KeySerial(target->id));
  return 2;
}

int LuaRadarSetFriendlyStatus(lua_State* L) {
  if (!g_radar_hud) return 0;
  // Bit 0 comes from a non-zero fourth argument, bit 1 from the truth of the second: true and 1
  // give 3.
  const int32_t flags = (LooseNumber(L, 4) != 0 ? 1 : 0) | (lua_toboolean(L, 2) ? 2 : 0);
  g_radar_hud->SetFriendlyStatus(KeyPart(L, 1), LenientInt32(L, 3), flags);
  return 0;
}

int LuaRadarClearFriendlyStatus(lua_State*) {
  if (g_radar_hud) g_radar_hud->ClearFriendlyStatus();
  return 0;
}

int LuaRadarShowRadar(lua_State*) {
  if (g_radar_hud) g_radar_hud->m_showRadar = 1;
  return 0;
}

int LuaRadarHideRadar(lua_State*) {
  if (g_radar_hud) g_radar_hud->m_showRadar = 0;
  return 0;
}

int LuaRadarShow3000mNavpoint(lua_State*) {
  if (g_radar_hud) g_radar_hud->m_show3000mNavpoint = 1;
  return 0;
}

int LuaRadarHide3000mNavpoint(lua_State*) {
  if (g_radar_hud) g_radar_hud->m_show3000mNavpoint = 0;
  return 0;
}

int LuaRadarSetSelColor(lua_State* L) {
  if (!g_radar_hud) return 0;
  // Scripts give 0 to 255, so 51 becomes 0.2. The alpha in diffuse[3] is left as it was.
  for (int i = 0; i < 3; ++i) g_radar_hud->m_selectionMaterial.diffuse[i] = LooseFloat(L, i + 1) / 255.0f;
  return 0;
}

int LuaRadarIsObjectOccluded(lua_State* L) {
  bool occluded = true;
  if (IsNumber(L, 1) && IsNumber(L, 2)) {
    Object* object = FindObject(KeyArguments(L, 1));
    // Only a ship whose observer key is 0 counts as occluded. Other valid objects give false,
    // while an unknown key or bad arguments keep the initial true.
    if (object && object->IsValid()) occluded = IsShip(object) && !DetectedStrict(object);
  }
  lua_pushboolean(L, occluded);
  return 1;
}

int LuaRadarSetViewport(lua_State* L) {
  if (!g_radar_hud) return 0;
  for (int i = 0; i < 4; ++i) g_radar_hud->m_viewport[i] = LooseFloat(L, i + 1);
  return 0;
}
