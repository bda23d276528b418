// The InventoryItem class: the value operations, identity, numbers and
// state. The item commands are in inventoryitemcommands.cpp.
#include "lua/inventoryitem.h"

#include <cmath>
#include <new>
#include <utility>

#include "lua/base/luanumbers.h"
#include "lua/eventbuffer.h"
#include "lua/scriptlibraries.h"
#include "objects/genericinventoryitem.h"
#include "objects/inventoryitemmanager.h"
#include "objects/shipitem.h"
#include "objects/stdship.h"

// Gives scripts a value that owns one reference to an engine item, or none. Methods reach the item
// in two ways: through FieldsOf when they need the stored fields of a generic item, and through
// the item's own interface when it must do the work itself. On an empty value setters do nothing
// and getters answer nil or no result at all, depending on the method. Several methods copy the
// handle into a local first, which keeps the item alive should the value be cleared during the
// call. References enter through the constructor, Create and PushInventoryItemHandle, and leave
// through Clear.
const char LuaInventoryItem::className[] = "InventoryItem";

using LII = LuaInventoryItem;

// The order is the class's surface: scripts and tools list it as it is.
const LuaClassBinding<LuaInventoryItem>::RegType LuaInventoryItem::methods[] = {
    {"GetItemType", &LII::GetItemType},
    {"GetItemTypeName", &LII::GetItemTypeName},
    {"GetClassType", &LII::GetClassType},
    {"GetClassSubType", &LII::GetClassSubType},
    {"ID", &LII::ID},
    {"SetID", &LII::SetID},
    {"GetContainer", &LII::GetContainer},
    {"SetContainer", &LII::SetContainer},
    {"GetQuantity", &LII::GetQuantity},
    {"IncrementQuantity", &LII::IncrementQuantity},
    {"DecrementQuantity", &LII::DecrementQuantity},
    {"Stack", &LII::Stack},
    {"Unstack", &LII::Unstack},
    {"GetVolume", &LII::GetVolume},
    {"SetVolume", &LII::SetVolume},
    {"GetMass", &LII::GetMass},
    {"SetMass", &LII::SetMass},
    {"GetParameter", &LII::GetParameter},
    {"GetState", &LII::GetState},
    {"SetState", &LII::SetState},
    {"Create", &LII::Create},
    {"Destroy", &LII::Destroy},
    {"GetName", &LII::GetName},
    {"GetDesc", &LII::GetDesc},
    {"GetLongDesc", &LII::GetLongDesc},
    {"GetExtendedDesc", &LII::GetExtendedDesc},
    {"GetIcon", &LII::GetIcon},
    {"SetName", &LII::SetName},
    {"SetDesc", &LII::SetDesc},
    {"SetLongDesc", &LII::SetLongDesc},
    {"SetIcon", &LII::SetIcon},
    {"GetAmmoName", &LII::GetAmmoName},
    {"GetAmmoDesc", &LII::GetAmmoDesc},
    {"GetAmmoLongDesc", &LII::GetAmmoLongDesc},
    {"GetAmmoIcon", &LII::GetAmmoIcon},
    {"GetPrice", &LII::GetPrice},
    {"SetPrice", &LII::SetPrice},
    {"GetColor", &LII::GetColor},
    {"SetColor", &LII::SetColor},
    {"GetOverlayIndex", &LII::GetOverlayIndex},
    {"SetOverlayIndex", &LII::SetOverlayIndex},
    {"GetStorageLocation", &LII::GetStorageLocation},
    {"SetStorageLocation", &LII::SetStorageLocation},
    {"GetMissionData", &LII::GetMissionData},
    {"SetMissionData", &LII::SetMissionData},
    {"GetAmmo", &LII::GetAmmo},
    {"GetHP", &LII::GetAmmo},
    {"GetMaxAmmo", &LII::GetMaxAmmo},
    {"GetMaxHP", &LII::GetMaxAmmo},
    {"RepReload", &LII::RepReload},
    {"TakeAmmo", &LII::TakeAmmo},
    {"GetMaxCargo", &LII::GetMaxCargo},
    {"GetCurCargo", &LII::GetCurCargo},
    {"GetDamage", &LII::GetDamage},
    {"SetDamage", &LII::SetDamage},
    {"GiveDamage", &LII::GiveDamage},
    {"Heal", &LII::Heal},
    {"DrainEnergy", &LII::DrainEnergy},
    {"CreateShip", &LII::CreateShip},
    {"DestroyShip", &LII::DestroyShip},
    {"GetShipObjectID", &LII::GetShipObjectID},
    {"GetMeshName", &LII::GetMeshName},
    {"GetDefaultEngine", &LII::GetDefaultEngine},
    {"GetDefaultPowerCell", &LII::GetDefaultPowerCell},
    {"GetDefaultWeapon", &LII::GetDefaultWeapon},
    {"GetShipSpeed", &LII::GetShipSpeed},
    {"GetMaxShipSpeed", &LII::GetMaxShipSpeed},
    {"GetEnergy", &LII::GetEnergy},
    {"GetMaxEnergy", &LII::GetMaxEnergy},
    {"GetPortType", &LII::GetPortType},
    {"GetPortInfo", &LII::GetPortInfo},
    {"GetPortIDByName", &LII::GetPortIDByName},
    {"GetNumAddonPorts", &LII::GetNumAddonPorts},
    {"GetItemIDAtPort", &LII::GetItemIDAtPort},
    {"GetPortIDOfItem", &LII::GetPortIDOfItem},
    {"ConnectItemToDefLoc", &LII::ConnectItemToDefLoc},
    {"ConnectItemToPort", &LII::ConnectItemToPort},
    {"DisconnectItem", &LII::DisconnectItem},
    {"GetGunPortPosition", &LII::GetGunPortPosition},
    {"GetNumWeaponGroups", &LII::GetNumWeaponGroups},
    {"GetWeaponGroup", &LII::GetWeaponGroup},
    {"SetWeaponGroup", &LII::SetWeaponGroup},
    {"GetPrimaryWeaponGroupID", &LII::GetPrimaryWeaponGroupID},
    {"GetSecondaryWeaponGroupID", &LII::GetSecondaryWeaponGroupID},
    {"GetTertiaryWeaponGroupID", &LII::GetTertiaryWeaponGroupID},
    {"SetPrimaryWeaponGroupID", &LII::SetPrimaryWeaponGroupID},
    {"SetSecondaryWeaponGroupID", &LII::SetSecondaryWeaponGroupID},
    {"SetTertiaryWeaponGroupID", &LII::SetTertiaryWeaponGroupID},
    {"GetLaserSpeed", &LII::GetLaserSpeed},
    {"GetLaserLife", &LII::GetLaserLife},
    {"GetAutoAimThreshhold", &LII::GetAutoAimThreshhold},
    {"GetGridPowerAndUsage", &LII::GetGridPowerAndUsage},
    {"Use", &LII::Use},
    {"IsBeingUsed", &LII::IsBeingUsed},
    {nullptr, nullptr},
};

// ---- value operations ----

namespace {

// The item's own fields, or null for an empty value or an item kept outside
// the generic item classes.
GenericInventoryItem* FieldsOf(const InventoryItemHandle& item) {
  // The cast of a null pointer is null, so callers need just one test for both cases. The result
  // is borrowed: it is good only while some handle still holds the item.
  return dynamic_cast<GenericInventoryItem*>(item.Get());
}

// A type id from a script number; NaN and the infinities name no type.
bool TypeIdArg(lua_State* L, int index, uint32_t& type) {
  // A missing or non-numeric value reads as 0 and passes as type 0; only a non-finite number is
  // refused, and then the output is left untouched.
  const lua_Number n = lua_tonumber(L, index);
  if (!std::isfinite(n)) return false;
  type = NumberToUint32(n);
  return true;
}

InventoryItemHandle CreateItemOfType(uint32_t type) {
  // An empty handle stands for every failure, whether there is no manager or the type is the
  // unknown one.
  if (!g_inventory_item_manager || type == InventoryItemManager::kUnknownType) return {};
  return g_inventory_item_manager->CreateItem(type);
}

// The field's number, 0 when absent.
lua_Number NumberField(lua_State* L, int table, const char* key) {
  // The table index must be absolute, because the push would shift a negative one. The pop leaves
  // the stack as it was.
  lua_getfield(L, table, key);
  const lua_Number n = lua_tonumber(L, -1);
  lua_pop(L, 1);
  return n;
}

}  // namespace

LuaInventoryItem::LuaInventoryItem(lua_State* L) {
  // Any other first argument, or none, makes an empty value that Create can fill later.
  if (lua_type(L, 1) != LUA_TTABLE) return;
  // Everything is read before the item is made: a field that raises leaves
  // nothing behind.
  lua_getfield(L, 1, "state");
  // The buffer is deliberately left on the stack for the rest of the constructor: that keeps it
  // from being collected while the raw pointer is in use, even if the table's field changes.
  EncodeBuf* state = lua_isnil(L, -1) ? nullptr : CheckEventBuffer(L, lua_gettop(L));
  lua_getfield(L, 1, "itemtype");
  uint32_t type = 0;
  const bool named = TypeIdArg(L, -1, type);
  lua_pop(L, 1);
  const lua_Number quantity = NumberField(L, 1, "quantity");
  const int32_t itemId = ClampToInt32(NumberField(L, 1, "itemid"));
  const int32_t ownerId = ClampToInt32(NumberField(L, 1, "ownerid"));
  const int32_t containerId = ClampToInt32(NumberField(L, 1, "containerid"));
  // The refusal waits until all fields are read, so a wrong state argument raises even when the
  // type is unusable.
  if (!named) return;
  InventoryItemHandle item = CreateItemOfType(type);
  if (!item) return;
  // An item outside the generic classes skips these numbers but still receives its state below.
  if (GenericInventoryItem* fields = FieldsOf(item)) {
    fields->quantity = quantity;
    fields->itemId = itemId;
    fields->ownerId = ownerId;
    fields->containerId = containerId;
  }
  // The state comes after the numbers, so whatever SetState writes wins over them. An empty buffer
  // is not handed over at all, which keeps the item as it was created.
  if (state && state->BitLength() > 0) {
    state->StartRead();
    item->SetState(state);
  }
  // The value takes the item only once it is fully set up; every earlier return leaves it empty.
  m_item = std::move(item);
}

// The qualified name calls this class's Clear directly, without virtual dispatch.
LuaInventoryItem::~LuaInventoryItem() { LuaInventoryItem::Clear(); }

void LuaInventoryItem::Clear() {
  // The slot is empty before the item may go: a destructor that reaches
  // this value again finds it consistent.
  InventoryItemHandle old(std::move(m_item));
}

LuaInventoryItem* CheckInventoryItem(lua_State* L, int index) {
  return LuaClassBinding<LuaInventoryItem>::Check(L, index);
}

// Leaves one new, empty value on top of the stack. The object is constructed before the metatable
// is attached, so nothing that works through the metatable meets raw memory. The returned pointer
// is borrowed from Lua and holds only while the userdata stays reachable.
LuaInventoryItem* PushInventoryItem(lua_State* L) {
  void* block = lua_newuserdata(L, sizeof(LuaInventoryItem));
  auto* value = new (block) LuaInventoryItem();
  luaL_getmetatable(L, LuaInventoryItem::className);
  lua_setmetatable(L, -2);
  return value;
}

void PushInventoryItemHandle(lua_State* L, InventoryItemHandle& handle) {
  // The caller's reference goes on every path, a Lua error included.
  InventoryItemHandle taken(std::move(handle));
  // Pushes exactly one value in either case, so callers can return 1 without looking at the
  // handle, which is empty afterwards.
  if (!taken) {
    lua_pushnil(L);
    return;
  }
  // Creating the userdata may run the garbage collector; the local handle keeps the item alive
  // until the new value has its own reference.
  GKHandle<InventoryItem>::Assign(PushInventoryItem(L)->m_item, taken);
}

void RegisterInventoryItemClass(lua_State* L) { LuaClassBinding<LuaInventoryItem>::Register(L); }

// ---- identity, numbers and state ----

int LuaInventoryItem::GetItemType(lua_State* L) {
  // No local handle is needed in these short field getters, since nothing between the lookup and
  // the read can release the item.
  GenericInventoryItem* fields = FieldsOf(m_item);
  if (fields) {
    lua_pushnumber(L, fields->typeId);
  } else {
    lua_pushnil(L);
  }
  return 1;
}

int LuaInventoryItem::GetItemTypeName(lua_State* L) {
  GenericInventoryItem* fields = FieldsOf(m_item);
  // The name belongs to the type, not to the item, so it needs the manager as well; without a
  // manager, or for a type without a name, the script gets nil.
  const char* name = fields && g_inventory_item_manager
                         ? g_inventory_item_manager->GetItemTypeName(static_cast<uint32_t>(fields->typeId))
                         : nullptr;
  if (name) {
    lua_pushstring(L, name);
  } else {
    lua_pushnil(L);
  }
  return 1;
}

int LuaInventoryItem::GetClassType(lua_State* L) {
  GenericInventoryItem* fields = FieldsOf(m_item);
  if (fields) {
    lua_pushnumber(L, fields->kind);
  } else {
    lua_pushnil(L);
  }
  return 1;
}

int LuaInventoryItem::GetClassSubType(lua_State* L) {
  GenericInventoryItem* fields = FieldsOf(m_item);
  if (fields) {
    lua_pushnumber(L, fields->definitionNumber);
  } else {
    lua_pushnil(L);
  }
  return 1;
}

int LuaInventoryItem::ID(lua_State* L) {
  GenericInventoryItem* fields = FieldsOf(m_item);
  if (fields) {
    lua_pushnumber(L, fields->itemId);
  } else {
    lua_pushnil(L);
  }
  return 1;
}

int LuaInventoryItem::SetID(lua_State* L) {
  if (GenericInventoryItem* fields = FieldsOf(m_item)) {
    // Both ids are written on every call: SetID(5) also replaces the owner id with what the absent
    // second argument converts to.
    fields->itemId = LenientInt32(L, 1);
    fields->ownerId = LenientInt32(L, 2);
  }
  return 0;
}

int LuaInventoryItem::GetContainer(lua_State* L) {
  // Asks the item through its interface, so this also works for items without generic fields,
  // unlike ID.
  InventoryItemHandle self(m_item);
  if (!self) {
    lua_pushnil(L);
  } else {
    lua_pushnumber(L, self->GetContainer());
  }
  return 1;
}

int LuaInventoryItem::SetContainer(lua_State* L) {
  // A call without arguments is ignored rather than read as container 0.
  if (lua_gettop(L) < 1) return 0;
  InventoryItemHandle self(m_item);
  if (self) self->SetContainer(LenientInt32(L, 1));
  return 0;
}

int LuaInventoryItem::GetQuantity(lua_State* L) {
  InventoryItemHandle self(m_item);
  // Generic items answer straight from the stored field; other items are asked through the
  // interface, and only an empty value gives nil.
  if (GenericInventoryItem* fields = FieldsOf(self)) {
    lua_pushnumber(L, fields->quantity);
  } else if (self) {
    lua_pushnumber(L, self->GetQuantity());
  } else {
    lua_pushnil(L);
  }
  return 1;
}

namespace {

// n >= 1 moves the quantity one way, anything else (0, negative, NaN) the
// other way by -n.
void ChangeQuantity(InventoryItemIF* item, lua_Number n, bool up) {
  // The item's calls take unsigned counts, so the sign is turned into a direction here:
  // IncrementQuantity(-3) from a script becomes DecrementQuantity(3) on the item, and
  // DecrementQuantity(-3) becomes IncrementQuantity(3).
  if (n >= 1) {
    up ? item->IncrementQuantity(NumberToUint32(n)) : item->DecrementQuantity(NumberToUint32(n));
  } else {
    up ? item->DecrementQuantity(NumberToUint32(-n)) : item->IncrementQuantity(NumberToUint32(-n));
  }
}

}  // namespace

int LuaInventoryItem::IncrementQuantity(lua_State* L) {
  if (lua_gettop(L) < 1) return 0;
  InventoryItemHandle self(m_item);
  // A non-numeric argument reads as 0 and takes the branch for values below 1.
  if (self) ChangeQuantity(self.Get(), lua_tonumber(L, 1), true);
  return 0;
}

int LuaInventoryItem::DecrementQuantity(lua_State* L) {
  if (lua_gettop(L) < 1) return 0;
  InventoryItemHandle self(m_item);
  if (self) ChangeQuantity(self.Get(), lua_tonumber(L, 1), false);
  return 0;
}

int LuaInventoryItem::Stack(lua_State* L) {
  LuaInventoryItem* other = CheckInventoryItem(L, 1);
  // Without a count one unit is meant. A given count must be numeric, or the call raises before
  // any item is touched.
  const uint32_t n = lua_isnoneornil(L, 2) ? 1 : NumberToUint32(luaL_checknumber(L, 2));
  InventoryItemHandle self(m_item);
  // This is a second reference, so moving it into Stack below does not empty the other script
  // value.
  InventoryItemHandle source(other->m_item);
  // An item stacked onto itself would count twice.
  if (!self || !source || source.Get() == self.Get()) return 0;
  const uint32_t stacked = self->Stack(std::move(source), n);
  // Nothing stacked gives no result instead of 0, which a script sees as nil and can test
  // directly, since 0 counts as true in Lua.
  if (stacked == 0) return 0;
  lua_pushnumber(L, stacked);
  return 1;
}

int LuaInventoryItem::Unstack(lua_State* L) {
  InventoryItemHandle self(m_item);
  if (!self) return 0;
  // A missing count is passed on as 0 here, whereas Stack takes it as 1.
  InventoryItemHandle split = self->Unstack(NumberToUint32(lua_tonumber(L, 1)));
  if (!split) return 0;
  // The split-off part becomes a new script value, and the local handle gives up its reference to
  // it.
  PushInventoryItemHandle(L, split);
  return 1;
}

int LuaInventoryItem::GetVolume(lua_State* L) {
  GenericInventoryItem* fields = FieldsOf(m_item);
  if (!fields) return 0;
  // The field is unsigned, but scripts see it signed, so a volume set to -1 is kept as 4294967295
  // and reads back as -1.
  lua_pushnumber(L, static_cast<int32_t>(fields->volume));
  return 1;
}

int LuaInventoryItem::SetVolume(lua_State* L) {
  if (lua_gettop(L) < 1) return 0;
  if (GenericInventoryItem* fields = FieldsOf(m_item)) fields->volume = static_cast<uint32_t>(LenientInt32(L, 1));
  return 0;
}

int LuaInventoryItem::GetMass(lua_State* L) {
  InventoryItemHandle self(m_item);
  GenericInventoryItem* fields = FieldsOf(self);
  if (!fields) return 0;
  // A ship item brings its mass up to date first. If it has a ship at that point, the ship's mass
  // is the answer; otherwise the stored field is used, as for any other item.
  if (auto* ship = dynamic_cast<ShipItem*>(fields)) {
    ship->UpdateMass();
    if (ship->m_ship) return PushFloat(L, ship->m_ship->mass);
  }
  return PushFloat(L, fields->mass);
}

int LuaInventoryItem::SetMass(lua_State* L) {
  if (lua_gettop(L) < 1) return 0;
  // Writes only the item's stored field; while a ship item has its ship, GetMass answers from the
  // ship instead.
  if (GenericInventoryItem* fields = FieldsOf(m_item)) fields->mass = LooseFloat(L, 1);
  return 0;
}

int LuaInventoryItem::GetParameter(lua_State* L) {
  GenericInventoryItem* fields = FieldsOf(m_item);
  // Only a real string counts as a key. The type test also keeps lua_tostring from converting a
  // number argument in place.
  const char* key = lua_type(L, 1) == LUA_TSTRING ? lua_tostring(L, 1) : nullptr;
  if (!fields || !key || !g_inventory_item_manager) return 0;
  const char* value = g_inventory_item_manager->GetParameter(static_cast<uint32_t>(fields->typeId), key);
  // A parameter the type does not have gives no result, the same as an empty value or a missing
  // manager.
  if (!value) return 0;
  lua_pushstring(L, value);
  return 1;
}

int LuaInventoryItem::GetState(lua_State* L) {
  if (lua_gettop(L) < 1) return 0;
  EncodeBuf* buffer = CheckEventBuffer(L, 1);
  InventoryItemHandle self(m_item);
  // The state goes into the script's own buffer, so there is nothing to return.
  if (self) self->GetState(buffer);
  return 0;
}

int LuaInventoryItem::SetState(lua_State* L) {
  if (lua_gettop(L) < 1) return 0;
  EncodeBuf* buffer = CheckEventBuffer(L, 1);
  InventoryItemHandle self(m_item);
  // The buffer is passed on as it stands, without the StartRead that the constructor does, so its
  // read position is up to the script.
  if (self) self->SetState(buffer);
  return 0;
}

int LuaInventoryItem::Create(lua_State* L) {
  if (lua_gettop(L) < 1) return 0;
  uint32_t type = 0;
  // A refused type yields an empty handle that still replaces the old item: a failed Create leaves
  // the value empty, while a call without arguments changes nothing.
  InventoryItemHandle fresh = TypeIdArg(L, 1, type) ? CreateItemOfType(type) : InventoryItemHandle();
  // The old item goes after the value holds the new one.
  std::swap(m_item, fresh);
  return 0;
}

int LuaInventoryItem::Destroy(lua_State*) {
  // Gives up only this value's reference; an item that another handle still holds lives on.
  Clear();
  return 0;
}
