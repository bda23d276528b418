/*
 * Defines the built-in game commands and links them into the command list. RegisterBuiltinCommands
 * pairs each name with a handler and one fixed value, so a few handlers serve many names: some
 * fire a Lua event, some call a script function, others change a cvar or the controlled ship.
 * Activate offers its data to a script function first and sends a coded event to the server only
 * when there is none.
 */
#include "client/session/builtincommands.h"

#include <algorithm>

#include "client/base/eventbaseclient.h"
#include "client/base/luaevents.h"
#include "client/camera/cinematics.h"
#include "client/camera/flightcontrol.h"
#include "client/camera/turretproxy.h"
#include "client/session/sessioncvartable.h"
#include "lua/base/luapcall.h"
#include "objects/shipitem.h"
#include "wgafnet/fieldcoder.h"
#include "wgafnet/msgbuf.h"

namespace {

constexpr uint8_t kActivateEventKind = 20;

void FireCommand(const CommandArgs&, intptr_t fixed) { FireLuaEvent(reinterpret_cast<const char*>(fixed)); }

// Calls the script function named by fixed with every argument as a string.
void CallCommand(const CommandArgs& args, intptr_t fixed) {
  lua_State* L = PushLuaFunction(reinterpret_cast<const char*>(fixed));
  if (!L) return;
  // Room for each argument and one more. On failure the function that PushLuaFunction left on the
  // stack is popped, so the stack ends as it began.
  if (!lua_checkstack(L, static_cast<int>(args.size()) + 1)) {
    lua_pop(L, 1);
    return;
  }
  for (const char* arg : args) lua_pushstring(L, arg);
  LuaPCall(L, static_cast<int>(args.size()), 0, false);
}

void FlyModeToggleCommand(const CommandArgs&, intptr_t) {
  // Swaps 0 and 1, so the flag must hold one of those: 2 would become -1.
  g_cvars.flymodeflag = 1 - g_cvars.flymodeflag;
  FireLuaEvent("FLIGHT_MODE_CHANGED");
}

void AutoAimToggleCommand(const CommandArgs&, intptr_t) {
  g_cvars.autoaim = 1 - g_cvars.autoaim;
  AutoAimGate(nullptr, "AUTOAIM_MODE_CHANGED");
}

void WeaponGroupCommand(const CommandArgs&, intptr_t fixed) {
  ShipItem* ship = ControlledShipItem();
  if (!ship) return;
  const auto group = static_cast<uint32_t>(fixed);
  ship->SetPrimaryWeaponGroupID(group);
  // Each kind of group has its own run of six numbers: a fixed value of 2 selects 2, 8 and 14.
  ship->SetSecondaryWeaponGroupID(group + 6);
  ship->SetTertiaryWeaponGroupID(group + 12);
  FireLuaEvent("WEAPON_GROUP_CHANGED");
}

uint8_t EnergyLevel(ShipItem* ship) {
  // No ship gives 255, the same as full energy, which is what a manned turret without a controlled
  // ship reports; a ship whose status cannot be read gives 0.
  if (!ship) return 255;
  ShipEnergyInfo info;
  if (!ship->GetEnergyStatus(info)) return 0;
  const float scaled = info.energyFraction * 255.0f;
  // Written so that NaN ends as 0.
  if (!(scaled > 0)) return 0;
  // Capped before the cast, since converting a float too large for uint8_t is undefined. A
  // fraction of 0.5 scales to 127.5 and is cut to 127.
  if (scaled >= 255.0f) return 255;
  return static_cast<uint8_t>(scaled);
}

struct Entry {
  const char* name;
  CommandFunc::Handler handler;
  // Its meaning depends on the handler: the address of a text for FireCommand and CallCommand, a
  // group number for WeaponGroupCommand, unread by the others.
  intptr_t fixed;
};

// Pass string literals: the handler turns the number back into a pointer when the command runs,
// long after registration.
intptr_t Text(const char* text) { return reinterpret_cast<intptr_t>(text); }

}  // namespace

void WriteActivateEvent(EventBuf& event, uint8_t energyLevel, int32_t jumpDestination) {
  {
    // The inner block ends the writer's life before FinishWrite runs on the buffer.
    FieldWriter out(event);
    out.Byte(kActivateEventKind, 2);
    out.Byte(energyLevel, 0);
    const auto id = static_cast<uint32_t>(jumpDestination);
    for (int shift = 0; shift < 32; shift += 8) {
      // Stops at the first byte that cannot be written. An id of 0x01020304 goes out as 4, 3, 2,
      // 1.
      if (!out.Byte(id >> shift, 0)) break;
    }
  }
  event.FinishWrite();
}

void ActivateCommand(const CommandArgs&, intptr_t) {
  ShipItem* ship = ControlledShipItem();
  if ((!ship && !TurretManned()) || g_current_cinematic) return;
  const uint8_t level = EnergyLevel(ship);

  // A script function of this name takes the place of the server message: this branch sends
  // nothing itself.
  if (lua_State* L = PushLuaFunction("Activate_cmd")) {
    lua_pushnumber(L, level);
    lua_pushnumber(L, g_jump_destination_id);
    LuaPCall(L, 2, 0, false);
  } else {
    EventBuf event;
    WriteActivateEvent(event, level, g_jump_destination_id);
    // Without an event client the event is dropped, yet "ACTIVATE" still fires below.
    if (TheEventClient) TheEventClient->SendGameEvent(event, kEventToServer, 0);
  }
  FireLuaEvent("ACTIVATE");
}

void RegisterBuiltinCommands() {
  LinkCommand(new AnalogEvent("Throttle", &g_desired_speed));
  // Several names share a group, such as Missile1 and Weapon3, which both select group 2.
  const Entry entries[] = {
      {"Activate", ActivateCommand, 0},
      {"ConsoleToggle", CallCommand, Text("OpenConsole")},
      {"Quit", FireCommand, Text("SYSMENU_TOGGLE")},
      {"Help", CallCommand, Text("OpenHelpMenu")},
      {"nav", FireCommand, Text("NAVMENU_TOGGLE")},
      {"Jettison", FireCommand, Text("JETTISONMENU_TOGGLE")},
      {"+TopList", FireCommand, Text("PLAYERLIST_TOGGLE")},
      {"-TopList", FireCommand, Text("PLAYERLIST_CLOSE")},
      {"CharInfo", FireCommand, Text("CHARINFOMENU_TOGGLE")},
      {"toggleinventory", FireCommand, Text("HUD_INVENTORY_TOGGLE")},
      {"FlyModeToggle", FlyModeToggleCommand, 0},
      {"toggleautoaim", AutoAimToggleCommand, 0},
      {"Weapon1", WeaponGroupCommand, 0},
      {"Weapon2", WeaponGroupCommand, 1},
      {"Missile1", WeaponGroupCommand, 2},
      {"Missile2", WeaponGroupCommand, 3},
      {"Missile3", WeaponGroupCommand, 4},
      {"Mine1", WeaponGroupCommand, 5},
      {"Weapon3", WeaponGroupCommand, 2},
      {"Weapon4", WeaponGroupCommand, 3},
      {"Weapon5", WeaponGroupCommand, 4},
      {"Weapon6", WeaponGroupCommand, 5},
  };
  // The array ends with this function, but the names and texts it points to are literals and
  // outlive it.
  for (const Entry& entry : entries) LinkCommand(new CommandFunc(entry.name, entry.handler, entry.fixed));
}
