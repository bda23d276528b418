// The InventoryItem class: ship items, their ship object, ports and weapon
// groups. Most answers come from the ship status record the item fills.
#include <cstdint>
#include <vector>

#include "gk/gamelog.h"
#include "lua/base/luaargs.h"
#include "lua/base/luanumbers.h"
#include "lua/inventoryitem.h"
#include "lua/objecthold.h"
#include "lua/oeobject.h"
#include "objectengine/objectdef.h"
#include "objectengine/oe.h"
#include "objects/addon.h"
#include "objects/addonitem.h"
#include "objects/shipitem.h"
#include "objects/shiptypes.h"
#include "objects/stdship.h"

namespace {

using WeaponGroups = std::vector<std::vector<uint32_t>>;

// Entries of a script's port list read at most: a huge count cannot stall
// the frame.
constexpr lua_Number kMaxGroupEntries = 4096;

// Null both for an empty value and for an item that is not a ship, so callers need one test. The
// pointer is borrowed and lasts only as long as a handle holds the item.
ShipItem* ShipOf(const InventoryItemHandle& item) { return dynamic_cast<ShipItem*>(item.Get()); }

// The status record (command 23); false when the value is empty or the item
// does not answer.
bool StatusOf(const InventoryItemHandle& item, ShipEnergyInfo& info) {
  // The record carries pointers to the port and group lists, not copies of them. Hold the item
  // while following them, and do not keep them past a call that could change the ship.
  return InventoryItemIF::DoCommand(item.Get(), ITEM_GET_ENERGY_STATUS, &info) != 0;
}

// A missing list counts as 0 entries. IndexArg then refuses every index, so callers that pass this
// count need no null test of their own.
size_t PortCount(const ShipEnergyInfo& info) { return info.ports ? info.ports->size() : 0; }
size_t GroupCount(const ShipEnergyInfo& info) {
  // The record carries the groups as an untyped pointer, so WeaponGroups must match the type the
  // ship really stores; the compiler cannot check it.
  return info.groups ? static_cast<const WeaponGroups*>(info.groups)->size() : 0;
}

// An index argument compared unsigned: negative and huge numbers are out of
// range.
bool IndexArg(lua_State* L, int index, size_t count, size_t& out) {
  const lua_Number n = lua_tonumber(L, index);
  // Written as a negated test so that NaN fails too. Fractions are cut off: with a count of 3, 2.9
  // gives 2, while 3 and -0.5 are refused. A missing or non-numeric argument reads as 0 and
  // selects the first entry.
  if (!(n >= 0 && n < static_cast<lua_Number>(count))) return false;
  out = static_cast<size_t>(n);
  return true;
}

// Command 22: the port count and the item id per port.
int Connections(const InventoryItemHandle& item, int32_t*& ids) {
  // Cleared first, so a command that is not answered leaves null and the count becomes 0. A
  // positive count therefore always comes with an array.
  ids = nullptr;
  const int count = InventoryItemIF::DoCommand(item.Get(), ITEM_GET_SHIP_CONNECTIONS, &ids);
  return ids ? count : 0;
}

// An item that is not a ship returns nothing whatever the flag says. The flag only decides between
// nil and nothing when the definition or the key is absent.
int ShipDefText(lua_State* L, const InventoryItemHandle& item, const char* key, bool nilWhenAbsent) {
  ShipItem* ship = ShipOf(item);
  if (!ship) return 0;
  ObjectDef* def = ship->ShipDef();
  const char* value = def ? def->GetParameter(key) : nullptr;
  if (!value) {
    if (!nilWhenAbsent) return 0;
    lua_pushnil(L);
    return 1;
  }
  lua_pushstring(L, value);
  return 1;
}

float ShipObjectFloat(const InventoryItemHandle& item, int command) {
  ShipItem* ship = ShipOf(item);
  // Holds the ship object during its command. A non-ship item, a missing ship object and an
  // unanswered command all give 0.
  ObjectHold object(ship ? ship->m_ship : nullptr);
  float value = 0;
  if (!object.get() || !object.get()->Do(command, &value)) return 0;
  return value;
}

int OtherItemCommand(lua_State* L, InventoryItemHandle self, int command, ItemArg second = {}) {
  // A copy of the other value's handle, so that item also survives the command if a script clears
  // the value meanwhile.
  InventoryItemHandle other(CheckInventoryItem(L, 1)->m_item);
  // A ship item is never its own equipment.
  const bool done =
      other && other.Get() != self.Get() && InventoryItemIF::DoCommand(self.Get(), command, other.Get(), second) != 0;
  // A boolean is pushed in every case: an empty other value, the item itself and an unanswered
  // command all give false.
  lua_pushboolean(L, done);
  return 1;
}

}  // namespace

int LuaInventoryItem::CreateShip(lua_State* L) {
  const int count = lua_gettop(L);
  // The first three arguments are required and are copied out of the script's objects before the
  // item is held or a ship is made.
  const Float3 position = *CheckGVector(L, 1);
  const Quat orientation = *CheckQuaternion(L, 2);
  const Float3 velocity = *CheckGVector(L, 3);
  // Leaving the fourth argument out means primary, but an explicit nil means not primary, because
  // it counts as an argument and converts to false.
  const bool primary = count < 4 || lua_toboolean(L, 4);
  // Here nil is the same as leaving the argument out, so a script can give a spin without a
  // parent.
  Object* parent = count >= 5 && !lua_isnil(L, 5) ? *CheckOEObject(L, 5) : nullptr;
  Float3 spin;
  if (count >= 6 && !lua_isnil(L, 6)) spin = *CheckGVector(L, 6);
  InventoryItemHandle self(m_item);
  ShipItem* item = ShipOf(self);
  if (!item) return 0;
  // The parent comes as a bare pointer from a script value, so it is held until the new ship has
  // been attached to it.
  ObjectHold parentHold(parent);
  StdShip* ship = item->CreateShip(position, orientation, velocity, spin);
  if (!ship) {
    LogPrintf(g_game_log, "LuaInventoryItem: Failed to create ship!\n");
    return 0;
  }
  ObjectHold hold(ship);
  // A ship that is already valid skips this whole block: it keeps its id, the primary flag and the
  // parent have no effect, and it is not added to the world again.
  if (!ship->valid) {
    // The id and the class bits are settled before the ship is attached and enters the world, so
    // both steps see their final values.
    if (g_object_engine) g_object_engine->AllocateId(ship->id, g_object_engine->m_LocalOwner);
    if (!primary) ship->classId &= ~0x8000;
    if (parent) parent->AddChild(ship, position, orientation);
    ship->AddToWorld(true);
  }
  // Read after AllocateId, so the script gets the serial the ship has from now on. GetShipObjectID
  // returns the owner as well.
  lua_pushnumber(L, ship->Serial());
  return 1;
}

int LuaInventoryItem::DestroyShip(lua_State*) {
  InventoryItemHandle self(m_item);
  ShipItem* item = ShipOf(self);
  if (!item || !item->m_ship) return 0;
  Object* ship = item->m_ship;
  // Both pointers are cleared before the ship is taken apart, so code reached from the removal
  // finds an item without a ship. m_aop_array is the port list ShotEquipment reads and has to go
  // together with the ship.
  item->m_ship = nullptr;
  item->m_aop_array = nullptr;
  if (ship->valid) ship->RemoveFromWorld();
  // Gives up the item's reference last, since this may delete the object that RemoveFromWorld
  // still needs. A second DestroyShip finds m_ship null and does nothing.
  ship->Release();
  return 0;
}

int LuaInventoryItem::GetShipObjectID(lua_State* L) {
  ShipItem* item = ShipOf(m_item);
  if (!item || !item->m_ship) return 0;
  lua_pushnumber(L, item->m_ship->Owner());
  lua_pushnumber(L, item->m_ship->Serial());
  return 2;
}

// A missing mesh name gives an explicit nil, while the three defaults below give no value at all.
// An assignment sees nil either way; a call that passes the results on sees a different argument
// count.
int LuaInventoryItem::GetMeshName(lua_State* L) { return ShipDefText(L, m_item, "MeshName", true); }
int LuaInventoryItem::GetDefaultEngine(lua_State* L) { return ShipDefText(L, m_item, "EngineObjectType", false); }
int LuaInventoryItem::GetDefaultPowerCell(lua_State* L) { return ShipDefText(L, m_item, "PowerObjectType", false); }
int LuaInventoryItem::GetDefaultWeapon(lua_State* L) { return ShipDefText(L, m_item, "DefaultWeaponType", false); }
// Asked of the ship object, not of the item, so a ship item whose ship has not been created
// answers 0.
int LuaInventoryItem::GetShipSpeed(lua_State* L) {
  return PushFloat(L, ShipObjectFloat(InventoryItemHandle(m_item), 11));
}
int LuaInventoryItem::GetMaxShipSpeed(lua_State* L) {
  return PushFloat(L, ShipObjectFloat(InventoryItemHandle(m_item), 19));
}

int LuaInventoryItem::GetEnergy(lua_State* L) {
  ShipEnergyInfo info;
  // A command that was not answered may have left the record partly written. Resetting it makes
  // the four results the record's defaults.
  if (!StatusOf(InventoryItemHandle(m_item), info)) info = ShipEnergyInfo();
  PushFloat(L, info.energy);
  PushFloat(L, info.energyFraction);
  PushFloat(L, info.rechargeRate);
  PushFloat(L, info.capacity);
  return 4;
}

int LuaInventoryItem::GetMaxEnergy(lua_State* L) {
  InventoryItemHandle self(m_item);
  ShipEnergyInfo info;
  float maximum = 0;
  // The maximum is that of the add-on at port index 1, hence the need for at least two ports. A
  // shorter list or an empty port gives 0.
  if (StatusOf(self, info) && PortCount(info) > 1) {
    if (AddOn* addOn = (*info.ports)[1].addOn) maximum = addOn->GetValue(ADDON_POWER_MAXIMUM);
  }
  return PushFloat(L, maximum);
}

int LuaInventoryItem::GetPortType(lua_State* L) {
  InventoryItemHandle self(m_item);
  ShipEnergyInfo info;
  size_t i = 0;
  // The order matters: the port count means something only once the status command has been
  // answered. Ports are numbered from 0.
  if (!StatusOf(self, info) || !IndexArg(L, 1, PortCount(info), i)) return 0;
  lua_pushnumber(L, (*info.ports)[i].type);
  return 1;
}

int LuaInventoryItem::GetPortInfo(lua_State* L) {
  InventoryItemHandle self(m_item);
  ShipEnergyInfo info;
  size_t i = 0;
  if (!StatusOf(self, info) || !IndexArg(L, 1, PortCount(info), i)) return 0;
  // A copy: the pushes below may run the collector.
  const ShipPort port = (*info.ports)[i];
  lua_createtable(L, 0, 4);
  *PushNewGVector(L) = port.position;
  lua_setfield(L, -2, "position");
  // An unnamed port gets no name field, so a script reads nil there.
  if (port.name) {
    lua_pushstring(L, port.name);
    lua_setfield(L, -2, "name");
  }
  lua_pushnumber(L, port.type);
  lua_setfield(L, -2, "type");
  *PushNewQuaternion(L) = port.orientation;
  lua_setfield(L, -2, "orientation");
  return 1;
}

int LuaInventoryItem::GetPortIDByName(lua_State* L) {
  InventoryItemHandle self(m_item);
  ShipItem* ship = ShipOf(self);
  // Only a real string is accepted as a name; a number is not converted, unlike in the text
  // setters.
  const char* name = lua_type(L, 1) == LUA_TSTRING ? lua_tostring(L, 1) : nullptr;
  const uint32_t port = ship && name ? ship->GetPortIDByName(name) : ShipItem::kNoPort;
  // The cast keeps -1 negative. Without it the int would be converted to the unsigned type of port
  // and the script would get 4294967295. Items that are not ships also answer -1.
  lua_pushnumber(L, port == ShipItem::kNoPort ? -1 : static_cast<lua_Number>(port));
  return 1;
}

int LuaInventoryItem::GetNumAddonPorts(lua_State* L) {
  InventoryItemHandle self(m_item);
  int32_t* ids = nullptr;
  const int count = Connections(self, ids);
  // No ports is reported as nil, never as 0.
  if (count <= 0) {
    lua_pushnil(L);
  } else {
    lua_pushnumber(L, count);
  }
  return 1;
}

int LuaInventoryItem::GetItemIDAtPort(lua_State* L) {
  InventoryItemHandle self(m_item);
  int32_t* ids = nullptr;
  const int count = Connections(self, ids);
  size_t i = 0;
  // The count is tested before the cast, because a negative one would turn into a huge bound. An
  // entry of 0 means no item at that port and returns nothing.
  if (count <= 0 || !IndexArg(L, 1, static_cast<size_t>(count), i) || ids[i] == 0) return 0;
  lua_pushnumber(L, ids[i]);
  return 1;
}

int LuaInventoryItem::GetPortIDOfItem(lua_State* L) {
  InventoryItemHandle self(m_item);
  int32_t* ids = nullptr;
  const int count = Connections(self, ids);
  const int32_t id = LenientInt32(L, 1);
  // The first match wins and its index counts from 0, as GetItemIDAtPort expects: with ids 12, 41
  // and 57, the id 57 gives 2.
  for (int i = 0; i < count; ++i) {
    if (ids[i] == id) {
      lua_pushnumber(L, i);
      return 1;
    }
  }
  return 0;
}

int LuaInventoryItem::ConnectItemToDefLoc(lua_State* L) {
  return OtherItemCommand(L, InventoryItemHandle(m_item), ITEM_CONNECT_TO_DEF_LOC);
}

int LuaInventoryItem::ConnectItemToPort(lua_State* L) {
  // A wrong first argument raises its error here, before a handle is copied or the port is read.
  CheckInventoryItem(L, 1);
  // Widened from unsigned, so a port number above 2147483647 reaches the command as a positive
  // value.
  return OtherItemCommand(L, InventoryItemHandle(m_item), ITEM_CONNECT_TO_PORT,
                          static_cast<int64_t>(NumberToUint32(lua_tonumber(L, 2))));
}

int LuaInventoryItem::DisconnectItem(lua_State* L) {
  return OtherItemCommand(L, InventoryItemHandle(m_item), ITEM_DISCONNECT);
}

int LuaInventoryItem::GetGunPortPosition(lua_State* L) {
  InventoryItemHandle self(m_item);
  ShipItem* ship = ShipOf(self);
  if (!ship) return 0;
  // Zeroed first, so if the ship writes no position the script gets the zero vector.
  float out[3] = {};
  ship->GetGunPortPosition(NumberToUint32(lua_tonumber(L, 1)), out);
  *PushNewGVector(L) = Float3{out[0], out[1], out[2]};
  return 1;
}

int LuaInventoryItem::GetNumWeaponGroups(lua_State* L) {
  ShipEnergyInfo info;
  // An unanswered command returns nothing; a ship that answers without a group list returns 0.
  if (!StatusOf(InventoryItemHandle(m_item), info)) return 0;
  lua_pushnumber(L, static_cast<lua_Number>(GroupCount(info)));
  return 1;
}

int LuaInventoryItem::GetWeaponGroup(lua_State* L) {
  InventoryItemHandle self(m_item);
  ShipEnergyInfo info;
  size_t g = 0;
  // The ports are copied first: filling the table may run the collector.
  std::vector<uint32_t> ports;
  if (StatusOf(self, info) && IndexArg(L, 1, GroupCount(info), g)) {
    ports = (*static_cast<const WeaponGroups*>(info.groups))[g];
  }
  // The result is a set keyed by port number: ports 2 and 5 give a table with true at 2 and 5. A
  // bad group index gives an empty table. The 64 only limits the space reserved up front, and
  // larger groups still fit.
  lua_createtable(L, 0, static_cast<int>(ports.size() < 64 ? ports.size() : 64));
  for (uint32_t port : ports) {
    lua_pushnumber(L, port);
    lua_pushboolean(L, 1);
    lua_settable(L, -3);
  }
  return 1;
}

int LuaInventoryItem::SetWeaponGroup(lua_State* L) {
  InventoryItemHandle self(m_item);
  ShipEnergyInfo info;
  size_t g = 0;
  // Past this test the group list cannot be null, because a missing list counts as 0 groups and
  // refuses every index.
  if (!StatusOf(self, info) || !IndexArg(L, 1, GroupCount(info), g)) {
    lua_pushboolean(L, 0);
    return 1;
  }
  lua_Number n = lua_tonumber(L, 2);
  // Catches NaN and a missing count as well as negatives. Both limits have to come before the
  // cast, since converting an out-of-range number to int is undefined.
  if (!(n > 0)) n = 0;
  if (n > kMaxGroupEntries) n = kMaxGroupEntries;
  const int entries = static_cast<int>(n);
  // Read before the group changes; raw access runs no script.
  std::vector<uint32_t> chosen;
  const size_t ports = PortCount(info);
  if (lua_istable(L, 3)) {
    for (int i = 1; i <= entries; ++i) {
      lua_rawgeti(L, 3, i);
      // A hole or a non-numeric entry reads as 0 and is skipped by the range test below.
      const lua_Number m = lua_tonumber(L, -1);
      lua_pop(L, 1);
      // Ports 0 and 1 never join a weapon group.
      if (!(m >= 2 && m < static_cast<lua_Number>(ports))) continue;
      const auto port = static_cast<size_t>(m);
      // With 6 ports, the entries 1, 4 and 9 leave only 4, and that only if its type is below 2. A
      // port listed twice is stored twice, though GetWeaponGroup shows it once.
      if ((*info.ports)[port].type < 2) chosen.push_back(static_cast<uint32_t>(port));
    }
  }
  // Writes straight into the list the record points to; no command tells the item about it. The
  // group is replaced as a whole, so a count of 0, or a third argument that is not a table,
  // empties it.
  auto& groups = *static_cast<WeaponGroups*>(const_cast<void*>(info.groups));
  groups[g] = std::move(chosen);
  lua_pushboolean(L, 1);
  return 1;
}

namespace {

// The member pointer selects which of the record's group fields is pushed, so the three getters
// share one path.
int GroupId(lua_State* L, const InventoryItemHandle& item, uint32_t ShipEnergyInfo::*field) {
  ShipEnergyInfo info;
  if (!StatusOf(item, info)) return 0;
  lua_pushnumber(L, info.*field);
  return 1;
}

}  // namespace

int LuaInventoryItem::GetPrimaryWeaponGroupID(lua_State* L) {
  return GroupId(L, InventoryItemHandle(m_item), &ShipEnergyInfo::primaryGroup);
}
int LuaInventoryItem::GetSecondaryWeaponGroupID(lua_State* L) {
  return GroupId(L, InventoryItemHandle(m_item), &ShipEnergyInfo::secondaryGroup);
}
int LuaInventoryItem::GetTertiaryWeaponGroupID(lua_State* L) {
  return GroupId(L, InventoryItemHandle(m_item), &ShipEnergyInfo::tertiaryGroup);
}

int LuaInventoryItem::SetPrimaryWeaponGroupID(lua_State* L) {
  // The number goes to the command without a check against the group count, and its result is
  // dropped. The temporary handle holds the item until the statement ends.
  InventoryItemIF::DoCommand(InventoryItemHandle(m_item).Get(), ITEM_SET_PRIMARY_GROUP, LenientInt32(L, 1));
  return 0;
}
int LuaInventoryItem::SetSecondaryWeaponGroupID(lua_State* L) {
  InventoryItemIF::DoCommand(InventoryItemHandle(m_item).Get(), ITEM_SET_SECONDARY_GROUP, LenientInt32(L, 1));
  return 0;
}
int LuaInventoryItem::SetTertiaryWeaponGroupID(lua_State* L) {
  InventoryItemIF::DoCommand(InventoryItemHandle(m_item).Get(), ITEM_SET_TERTIARY_GROUP, LenientInt32(L, 1));
  return 0;
}

// ---- equipment values ----

int LuaInventoryItem::GetGridPowerAndUsage(lua_State* L) {
  InventoryItemHandle self(m_item);
  // Both start at 0, so an empty value or any other kind of item still returns two numbers.
  int32_t power = 0;
  int32_t usage = 0;
  if (ShipItem* ship = ShipOf(self)) {
    ship->GetGridPowerAndUsage(power, usage);
  } else if (dynamic_cast<AddonItem*>(self.Get())) {
    // The cast has already shown that self is not empty, so the item can be called directly.
    self->Do(ITEM_GET_GRID_POWER, &power, {});
    self->Do(ITEM_GET_GRID_USAGE, &usage, {});
  }
  lua_pushnumber(L, power);
  lua_pushnumber(L, usage);
  return 2;
}

int LuaInventoryItem::IsBeingUsed(lua_State* L) {
  InventoryItemHandle self(m_item);
  auto* item = dynamic_cast<AddonItem*>(self.Get());
  AddOn* addOn = item ? item->GetAddOn() : nullptr;
  // Always a boolean: an item of another kind or one without an add-on answers false.
  lua_pushboolean(L, addOn && addOn->GetValue(ADDON_ACTIVE) > 0);
  return 1;
}

namespace {

// The equipment whose shot values a laser method reads: for a ship item the
// add-on at the port of argument 1 (null when that port is empty or out of
// range), for an add-on item its own. False for every other item and for an
// add-on item without an add-on: the method then answers nothing.
bool ShotEquipment(lua_State* L, const InventoryItemHandle& item, AddOn*& addOn) {
  addOn = nullptr;
  if (ShipItem* ship = ShipOf(item)) {
    const uint32_t port = NumberToUint32(lua_tonumber(L, 1));
    const ShipPortList* ports = ship->m_aop_array;
    // DestroyShip clears this list, so after it every port of the ship item counts as empty and
    // the laser methods answer 0.
    if (ports && port < ports->size()) addOn = (*ports)[port].addOn;
    return true;
  }
  auto* equipment = dynamic_cast<AddonItem*>(item.Get());
  addOn = equipment ? equipment->GetAddOn() : nullptr;
  return addOn != nullptr;
}

}  // namespace

int LuaInventoryItem::GetLaserSpeed(lua_State* L) {
  InventoryItemHandle self(m_item);
  AddOn* addOn = nullptr;
  if (!ShotEquipment(L, self, addOn)) return 0;
  // A null add-on here means an empty or out-of-range port of a ship item and gives 0, whereas an
  // unsuitable item has already returned nothing.
  return PushFloat(L, addOn ? addOn->m_shotSpeed : 0.0f);
}

int LuaInventoryItem::GetLaserLife(lua_State* L) {
  InventoryItemHandle self(m_item);
  AddOn* addOn = nullptr;
  if (!ShotEquipment(L, self, addOn)) return 0;
  return PushFloat(L, addOn ? addOn->m_shotLife : 0.0f);
}

int LuaInventoryItem::GetAutoAimThreshhold(lua_State* L) {
  InventoryItemHandle self(m_item);
  // Unlike the laser methods, a ship item is asked itself with the port number instead of having
  // its port list read here.
  if (ShipItem* ship = ShipOf(self))
    return PushFloat(L, ship->GetAutoAimThreshhold(NumberToUint32(lua_tonumber(L, 1))));
  auto* item = dynamic_cast<AddonItem*>(self.Get());
  AddOn* addOn = item ? item->GetAddOn() : nullptr;
  if (!addOn) return 0;
  return PushFloat(L, addOn->m_autoAimThreshhold);
}

int LuaInventoryItem::Use(lua_State* L) {
  const int trigger = LenientInt32(L, 1);
  // Any InventoryItem value is accepted, even an empty one or one that is not a ship; the add-on
  // then receives a null ship object.
  InventoryItemHandle ship(CheckInventoryItem(L, 2)->m_item);
  InventoryItemHandle self(m_item);
  auto* item = dynamic_cast<AddonItem*>(self.Get());
  AddOn* addOn = item ? item->GetAddOn() : nullptr;
  if (!addOn) return 0;
  ShipItem* shipItem = ShipOf(ship);
  // Both items and the ship object are held until Fire returns, since a shot may run code that
  // drops them.
  ObjectHold shipObject(shipItem ? shipItem->m_ship : nullptr);
  addOn->Fire(trigger, ship, shipObject.get());
  return 0;
}
