#pragma once
// Inventory items as script values: the class "InventoryItem". A value holds
// one counted handle to an item, or none when it is empty. Several values,
// containers and the item manager's prototypes may share an item; it goes
// with the last handle.
#include <lua.hpp>

#include "lua/luaclassbinding.h"
#include "objects/inventoryitemif.h"

class LuaInventoryItem {
 public:
  static const char className[];
  static const LuaClassBinding<LuaInventoryItem>::RegType methods[];

  LuaInventoryItem() = default;
  // From a table {itemtype, quantity, itemid, ownerid, containerid, state};
  // without one the value is empty.
  explicit LuaInventoryItem(lua_State* L);
  virtual ~LuaInventoryItem();
  LuaInventoryItem(const LuaInventoryItem&) = delete;
  LuaInventoryItem& operator=(const LuaInventoryItem&) = delete;

  // Drops the handle (deleting the item when it was the last one).
  virtual void Clear();

  // Identity, numbers and state.
  int GetItemType(lua_State* L);
  int GetItemTypeName(lua_State* L);
  int GetClassType(lua_State* L);
  int GetClassSubType(lua_State* L);
  int ID(lua_State* L);
  int SetID(lua_State* L);
  int GetContainer(lua_State* L);
  int SetContainer(lua_State* L);
  int GetQuantity(lua_State* L);
  int IncrementQuantity(lua_State* L);
  int DecrementQuantity(lua_State* L);
  int Stack(lua_State* L);
  int Unstack(lua_State* L);
  int GetVolume(lua_State* L);
  int SetVolume(lua_State* L);
  int GetMass(lua_State* L);
  int SetMass(lua_State* L);
  int GetParameter(lua_State* L);
  int GetState(lua_State* L);
  int SetState(lua_State* L);
  int Create(lua_State* L);
  int Destroy(lua_State* L);
  // Texts and trade values.
  int GetName(lua_State* L);
  int GetDesc(lua_State* L);
  int GetLongDesc(lua_State* L);
  int GetExtendedDesc(lua_State* L);
  int GetIcon(lua_State* L);
  int SetName(lua_State* L);
  int SetDesc(lua_State* L);
  int SetLongDesc(lua_State* L);
  int SetIcon(lua_State* L);
  int GetAmmoName(lua_State* L);
  int GetAmmoDesc(lua_State* L);
  int GetAmmoLongDesc(lua_State* L);
  int GetAmmoIcon(lua_State* L);
  int GetPrice(lua_State* L);
  int SetPrice(lua_State* L);
  int GetColor(lua_State* L);
  int SetColor(lua_State* L);
  int GetOverlayIndex(lua_State* L);
  int SetOverlayIndex(lua_State* L);
  int GetStorageLocation(lua_State* L);
  int SetStorageLocation(lua_State* L);
  int GetMissionData(lua_State* L);
  int SetMissionData(lua_State* L);
  // Ammunition, cargo and damage.
  int GetAmmo(lua_State* L);
  int GetMaxAmmo(lua_State* L);
  int RepReload(lua_State* L);
  int TakeAmmo(lua_State* L);
  int GetMaxCargo(lua_State* L);
  int GetCurCargo(lua_State* L);
  int GetDamage(lua_State* L);
  int SetDamage(lua_State* L);
  int GiveDamage(lua_State* L);
  int Heal(lua_State* L);
  int DrainEnergy(lua_State* L);
  // Ship items.
  int CreateShip(lua_State* L);
  int DestroyShip(lua_State* L);
  int GetShipObjectID(lua_State* L);
  int GetMeshName(lua_State* L);
  int GetDefaultEngine(lua_State* L);
  int GetDefaultPowerCell(lua_State* L);
  int GetDefaultWeapon(lua_State* L);
  int GetShipSpeed(lua_State* L);
  int GetMaxShipSpeed(lua_State* L);
  int GetEnergy(lua_State* L);
  int GetMaxEnergy(lua_State* L);
  int GetPortType(lua_State* L);
  int GetPortInfo(lua_State* L);
  int GetPortIDByName(lua_State* L);
  int GetNumAddonPorts(lua_State* L);
  int GetItemIDAtPort(lua_State* L);
  int GetPortIDOfItem(lua_State* L);
  int ConnectItemToDefLoc(lua_State* L);
  int ConnectItemToPort(lua_State* L);
  int DisconnectItem(lua_State* L);
  int GetGunPortPosition(lua_State* L);
  int GetNumWeaponGroups(lua_State* L);
  int GetWeaponGroup(lua_State* L);
  int SetWeaponGroup(lua_State* L);
  int GetPrimaryWeaponGroupID(lua_State* L);
  int GetSecondaryWeaponGroupID(lua_State* L);
  int GetTertiaryWeaponGroupID(lua_State* L);
  int SetPrimaryWeaponGroupID(lua_State* L);
  int SetSecondaryWeaponGroupID(lua_State* L);
  int SetTertiaryWeaponGroupID(lua_State* L);
  // Equipment values.
  int GetGridPowerAndUsage(lua_State* L);
  int IsBeingUsed(lua_State* L);
  int GetLaserSpeed(lua_State* L);
  int GetLaserLife(lua_State* L);
  int GetAutoAimThreshhold(lua_State* L);
  int Use(lua_State* L);

  InventoryItemHandle m_item;
};

static_assert(sizeof(LuaInventoryItem) == 2 * sizeof(void*), "a value is two machine words");

// Pushes a new empty InventoryItem and returns its binding object.
LuaInventoryItem* PushInventoryItem(lua_State* L);

// Pushes a value holding a copy of the handle, or nil when it is null; then
// releases the caller's handle (the caller hands its reference over).
void PushInventoryItemHandle(lua_State* L, InventoryItemHandle& handle);

// The binding object of the InventoryItem at a stack index, or Lua's argument
// error "InventoryItem expected, got <type>".
LuaInventoryItem* CheckInventoryItem(lua_State* L, int index);
