/*
 * Scripts use these functions to choose the controlled ship, read the physical controls, switch
 * input and weapons, and set the desired speed. They hold no state of their own: they read and
 * write the input manager's fields and a few globals. Functions that need the input manager do
 * nothing, or answer false, while it does not exist. The desired speed is stored as a fraction of
 * the ship's maximum and converted on the way in and out.
 */
#include "client/screens/flightscript.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "client/base/sessioncvars.h"
#include "client/camera/flightcontrol.h"
#include "client/input/inputmanager.h"
#include "gk/supervisor/sensorranges.h"
#include "lua/base/luaargs.h"
#include "lua/base/luanumbers.h"
#include "lua/base/luaregister.h"
#include "lua/inventoryitem.h"

namespace {

// The table being filled must be on top of the stack. The new vector goes above it, which puts the
// table at -2, and lua_setfield pops the vector again.
void PushVectorField(lua_State* L, const char* name, const Float3& value) {
  *PushNewGVector(L) = value;
  lua_setfield(L, -2, name);
}

void PushNumberField(lua_State* L, const char* name, float value) {
  lua_pushnumber(L, value);
  lua_setfield(L, -2, name);
}

int PushFlag(lua_State* L, bool flag) {
  lua_pushboolean(L, flag ? 1 : 0);
  return 1;
}

// A sensor range argument: a number, 0 when absent or nil. A distance below
// 0, or one no float holds, counts as 0: the pick and the far plane must
// never see a NaN or an infinity.
float RangeArg(lua_State* L, int index) {
  // A value that is neither a number nor convertible to one raises a Lua error here, which does
  // not return to the caller.
  const lua_Number value = luaL_optnumber(L, index, 0);
  // A NaN fails the first comparison and so gives 0. The upper bound is tested before the cast,
  // because a double beyond a float's range must not be converted.
  return value >= 0 && value <= std::numeric_limits<float>::max() ? static_cast<float>(value) : 0.0f;
}

}  // namespace

int LuaSetControlledShip(lua_State* L) {
  InventoryItemHandle item;
  // With no argument or nil the handle stays default-constructed, and SetControlledShip is called
  // with that.
  if (!lua_isnoneornil(L, 1)) item = CheckInventoryItem(L, 1)->m_item;
  // The sensor ranges: clear space, storm, fog (all read before any is set).
  const float normal = RangeArg(L, 2);
  const float storm = RangeArg(L, 3);
  const float fog = RangeArg(L, 4);
  // A wrong argument has raised its error by now, so the three ranges change together or not at
  // all. They are in place before SetControlledShip runs.
  g_sensor_ranges.normal = normal;
  g_sensor_ranges.storm = storm;
  g_sensor_ranges.fog = fog;
  SetControlledShip(item);
  return 0;
}

// The script gets a fresh table with copied values, so it must call again to see later input.
int LuaGetCurrentPhysicalInputControls(lua_State* L) {
  lua_newtable(L);
  PushVectorField(L, "spin", g_physical_input.spin);
  PushVectorField(L, "thrust", g_physical_input.thrust);
  PushNumberField(L, "brake", g_physical_input.brake);
  PushNumberField(L, "turbo", g_physical_input.turbo);
  return 1;
}

// The flag stays set until a script clears it; reading it does not reset it.
int LuaPlayerHasMoved(lua_State* L) { return PushFlag(L, TheInputManager && TheInputManager->m_playerMoved); }

int LuaClearPlayerMovedFlag(lua_State*) {
  if (TheInputManager) TheInputManager->m_playerMoved = 0;
  return 0;
}

int LuaSetPlayerMovedFlag(lua_State*) {
  if (TheInputManager) TheInputManager->m_playerMoved = 1;
  return 0;
}

int LuaEnableInput(lua_State*) {
  if (TheInputManager) TheInputManager->m_inputEnabled = 1;
  return 0;
}

int LuaDisableInput(lua_State*) {
  if (TheInputManager) TheInputManager->m_inputEnabled = 0;
  return 0;
}

int LuaIsInputEnabled(lua_State* L) { return PushFlag(L, TheInputManager && TheInputManager->m_inputEnabled); }

// The weapon switch is a plain global, so unlike the input switch it works without an input
// manager.
int LuaEnableWeapons(lua_State*) {
  g_weapons_enabled = 1;
  return 0;
}

int LuaDisableWeapons(lua_State*) {
  g_weapons_enabled = 0;
  return 0;
}

int LuaAreWeaponsEnabled(lua_State* L) { return PushFlag(L, g_weapons_enabled != 0); }

int LuaGetFlightMode(lua_State* L) { return PushFlag(L, g_cvars.flymodeflag != 0); }

int LuaSetFlightMode(lua_State* L) {
  // Taking the last argument lets both Game.SetFlightMode(x) and Game:SetFlightMode(x) work. No
  // argument means off, while the number 0 is true in Lua and means on.
  const int last = lua_gettop(L);
  g_cvars.flymodeflag = last > 0 && lua_toboolean(L, last) ? 1 : 0;
  return 0;
}

int LuaGetDesiredSpeed(lua_State* L) {
  Object* ship = ControlledShipObject();
  // With a stored fraction of 0.5 and a maximum of 80 this gives 40. Without a ship it gives 0,
  // whatever fraction is stored.
  lua_pushnumber(L, ship ? g_desired_speed * ObjectMaxSpeed(ship) : 0.0f);
  return 1;
}

int LuaSetDesiredSpeed(lua_State* L) {
  const int last = lua_gettop(L);
  const double speed = last > 0 ? LooseNumber(L, last) : 0.0;
  Object* ship = ControlledShipObject();
  // Without a ship the maximum is 1, so the argument itself is taken as the fraction. With a
  // maximum of 80, a speed of 40 is stored as 0.5, 100 as 1 and -5 as 0.
  const double maximum = ship ? ObjectMaxSpeed(ship) : 1.0;
  // A ship that cannot move holds no speed; a text like "nan" holds none
  // either.
  const double fraction = maximum != 0 ? speed / maximum : 0.0;
  // NaN needs its own test, because std::clamp compares and would hand it through.
  g_desired_speed = std::isnan(fraction) ? 0.0f : static_cast<float>(std::clamp(fraction, 0.0, 1.0));
  return 0;
}

void RegisterFlightScriptFunctions(lua_State* L) {
  // The names are what scripts call, so renaming one breaks its callers. A new function can be
  // reached from Game only once it has a row here.
  static constexpr struct {
    const char* name;
    lua_CFunction function;
  } kFunctions[] = {
      {"SetControlledShip", LuaSetControlledShip},
      {"GetCurrentPhysicalInputControls", LuaGetCurrentPhysicalInputControls},
      {"PlayerHasMoved", LuaPlayerHasMoved},
      {"ClearPlayerMovedFlag", LuaClearPlayerMovedFlag},
      {"SetPlayerMovedFlag", LuaSetPlayerMovedFlag},
      {"EnableInput", LuaEnableInput},
      {"DisableInput", LuaDisableInput},
      {"IsInputEnabled", LuaIsInputEnabled},
      {"EnableWeapons", LuaEnableWeapons},
      {"DisableWeapons", LuaDisableWeapons},
      {"AreWeaponsEnabled", LuaAreWeaponsEnabled},
      {"GetFlightMode", LuaGetFlightMode},
      {"SetFlightMode", LuaSetFlightMode},
      {"GetDesiredSpeed", LuaGetDesiredSpeed},
      {"SetDesiredSpeed", LuaSetDesiredSpeed},
      {"EnterTurret", LuaEnterTurret},
      {"LeaveTurret", LuaLeaveTurret},
      {"GetTurretObjectID", LuaGetTurretObjectID},
      {"GetTurretHealth", LuaGetTurretHealth},
  };
  for (const auto& entry : kFunctions) RegisterInTable(L, "Game", entry.name, entry.function);
}
