// The turret's script functions (declared in flightscript.h).
#include <cstring>

#include "client/camera/camera.h"
#include "client/camera/turretproxy.h"
#include "client/screens/flightscript.h"
#include "lua/base/luanumbers.h"
#include "lua/oeobject.h"
#include "objects/shiptypes.h"

namespace {

// Lets Lua enter and leave a turret and question the ship it belongs to. The queries go through
// TurretShip, and with no ship they return no values rather than zeros. Health figures come from
// Do commands, which write their answer to an address passed in.
constexpr int kStatusCommand = 7;
constexpr int kShieldCommand = 95;
constexpr int kShieldMaxCommand = 97;

// The manned turret's ship, or null.
Object* TurretShip() { return TurretManned() ? g_camera_anchor : nullptr; }

uint32_t Answer(Object* ship, int command) {
  // Starts at 0, which is the answer if the command writes nothing.
  int32_t value = 0;
  ship->Do(command, &value);
  return static_cast<uint32_t>(value);
}

}  // namespace

int LuaEnterTurret(lua_State* L) {
  const uint32_t typeId = NumberToUint32(LooseNumber(L, 1));
  Object* ship = *CheckOEObject(L, 2);
  const int32_t index = ClampToInt32(LooseNumber(L, 3));
  // A missing or nil fourth argument becomes -1, while an explicit 0 stays 0.
  const int32_t value = lua_isnoneornil(L, 4) ? -1 : ClampToInt32(LooseNumber(L, 4));
  EnterTurret(typeId, ship, index, value);
  return 0;
}

int LuaLeaveTurret(lua_State*) {
  LeaveTurret();
  return 0;
}

int LuaGetTurretObjectID(lua_State* L) {
  Object* ship = TurretShip();
  if (!ship) return 0;
  lua_pushnumber(L, ship->Owner());
  lua_pushnumber(L, ship->Serial());
  return 2;
}

int LuaGetTurretHealth(lua_State* L) {
  Object* ship = TurretShip();
  if (!ship) return 0;
  ShipDamage* status = nullptr;
  ship->Do(kStatusCommand, &status);
  // Zeroed so that a null status still yields two numbers. The second word is pushed before the
  // first, and scripts depend on that order.
  uint32_t words[2] = {};
  if (status) std::memcpy(words, status, sizeof words);
  lua_pushnumber(L, words[1]);
  lua_pushnumber(L, words[0]);
  lua_pushnumber(L, Answer(ship, kShieldCommand));
  lua_pushnumber(L, Answer(ship, kShieldMaxCommand));
  return 4;
}
