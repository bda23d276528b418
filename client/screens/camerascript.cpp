/*
 * These script functions move camera and listener state between Lua and the engine. Each reads its
 * arguments from the Lua stack, brings them into the engine's types and then calls the camera code
 * or writes the supervisor's fields. The mode setter also holds a global keep flag for the length
 * of one camera change. RegisterCameraScriptFunctions makes them callable from the table Game.
 */
#include "client/screens/camerascript.h"

#include <cstdint>

#include "client/base/sessioncvars.h"
#include "client/camera/camera.h"
#include "client/camera/stationcamera.h"
#include "client/camera/worldframe.h"
#include "gk/supervisor/supervisor.h"
#include "lua/base/luaargs.h"
#include "lua/base/luanumbers.h"
#include "lua/base/luaregister.h"

namespace {

// Clears the keep flag however the call ends.
struct KeepWorldFrameScope {
  // Only a real boolean sets the flag. With nil or a number it stays as it was, and the destructor
  // still sets it to 0.
  explicit KeepWorldFrameScope(lua_State* L, int index) {
    if (lua_isboolean(L, index)) g_keep_world_frame = lua_toboolean(L, index);
  }
  ~KeepWorldFrameScope() { g_keep_world_frame = 0; }
  KeepWorldFrameScope(const KeepWorldFrameScope&) = delete;
  KeepWorldFrameScope& operator=(const KeepWorldFrameScope&) = delete;
};

// The cast keeps the low 16 bits, so 65537 becomes 1 rather than being held at 65535.
uint16_t LooseUint16(lua_State* L, int index) { return static_cast<uint16_t>(NumberToUint32(LooseNumber(L, index))); }

}  // namespace

int LuaSetCameraMode(lua_State* L) {
  int32_t mode = ClampToInt32(LooseNumber(L, 1));
  // A request for the cockpit follows the player's setting: 1 gives the chase-aim camera, 2 the
  // chase camera, and other values the cockpit itself. Other requested modes pass through
  // unchanged.
  if (mode == kCameraCockpit) {
    mode = g_cvars.flightCameraMode == 1   ? kCameraChaseAim
           : g_cvars.flightCameraMode == 2 ? kCameraChase
                                           : kCameraCockpit;
  }
  // lua_toboolean reads an absent argument as false, so the type test is what makes true the
  // default.
  const bool takeFocus = lua_isboolean(L, 3) ? lua_toboolean(L, 3) != 0 : true;
  // This must stand before EnterCameraMode, so that the flag is set while the mode changes and is
  // cleared on return.
  KeepWorldFrameScope keep(L, 2);
  EnterCameraMode(mode, takeFocus);
  return 0;
}

int LuaGetCameraMode(lua_State* L) {
  lua_pushnumber(L, g_camera_mode);
  return 1;
}

int LuaSetupStationCamera(lua_State* L) {
  const Float3 position = *CheckGVector(L, 1);
  const uint16_t owner = LooseUint16(L, 2);
  const uint16_t serial = LooseUint16(L, 3);
  // Lua truth applies here, so the number 0 counts as true; "fixed" below accepts nothing but the
  // boolean true.
  const bool overhead = lua_toboolean(L, 4) != 0;
  Float3 direction;
  const bool hasDirection = IsGVectorArg(L);
  if (hasDirection) direction = *CheckGVector(L, 5);
  const bool fixed = lua_isboolean(L, 6) && lua_toboolean(L, 6);
  // The null pointer tells the callee that no direction was given, as the local then holds nothing
  // meant for use.
  SetupStationCamera(position, owner, serial, overhead, hasDirection ? &direction : nullptr, fixed);
  return 0;
}

int LuaSetListener(lua_State* L) {
  // All three values are copied before the supervisor is looked at; without a supervisor the call
  // changes nothing.
  const Float3 position = *CheckGVector(L, 1);
  const Float3 velocity = *CheckGVector(L, 2);
  const Quat orientation = *CheckQuaternion(L, 3);
  if (Supervisor* supervisor = g_supervisor) {
    supervisor->m_listenerPosition = position;
    supervisor->m_listenerVelocity = velocity;
    QuatToMatrix3(supervisor->m_listenerOrientation, orientation);
  }
  return 0;
}

void RegisterCameraScriptFunctions(lua_State* L) {
  RegisterInTable(L, "Game", "SetupStationCamera", LuaSetupStationCamera);
  RegisterInTable(L, "Game", "SetCameraMode", LuaSetCameraMode);
  RegisterInTable(L, "Game", "GetCameraMode", LuaGetCameraMode);
  RegisterInTable(L, "Game", "SetListener", LuaSetListener);
}
