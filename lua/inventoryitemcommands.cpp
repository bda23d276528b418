// The InventoryItem class: texts, trade values, ammunition, cargo and damage,
// all through the item's commands. Each method holds its item for the whole
// call, so a script the item runs cannot delete it under the command.
#include <cstdint>
#include <string>

#include "lua/base/luaargs.h"
#include "lua/base/luanumbers.h"
#include "lua/inventoryitem.h"
#include "objects/shipitem.h"

namespace {

// Passes the bare pointer on and takes no reference, so the caller's handle has to outlive the
// call. A temporary InventoryItemHandle(m_item) in the argument list is enough, since it lives to
// the end of the full expression.
int Do(const InventoryItemHandle& item, int command, ItemArg first = {}, ItemArg second = {}) {
  return InventoryItemIF::DoCommand(item.Get(), command, first, second);
}

// A text the command fills: nil when answered without one, nothing when not
// answered.
int TextOrNil(lua_State* L, InventoryItemHandle self, int command) {
  const char* text = nullptr;
  // self is a copy of the handle, made by passing it by value. It keeps the item while the command
  // runs and while the text is still being read.
  if (!Do(self, command, &text)) return 0;
  if (text) {
    lua_pushstring(L, text);
  } else {
    lua_pushnil(L);
  }
  return 1;
}

// A text the command fills, "" without one.
int TextOrEmpty(lua_State* L, InventoryItemHandle self, int command) {
  const char* text = nullptr;
  // Both ways of having no text end here as "", because lua_pushstring would turn a null pointer
  // into nil.
  if (!Do(self, command, &text) || !text) text = "";
  lua_pushstring(L, text);
  return 1;
}

// A text the command fills; nothing without one.
int TextOrNothing(lua_State* L, InventoryItemHandle self, int command) {
  const char* text = nullptr;
  if (!Do(self, command, &text) || !text) return 0;
  lua_pushstring(L, text);
  return 1;
}

// The argument as a text: strings and numbers, else null.
const char* TextArg(lua_State* L, int index) {
  // lua_tostring rewrites a number in its stack slot as a string, so 12 becomes "12" there and the
  // pointer stays good while the argument is on the stack. For nil, a table or a missing argument
  // the command receives a null text.
  const int type = lua_type(L, index);
  return type == LUA_TSTRING || type == LUA_TNUMBER ? lua_tostring(L, index) : nullptr;
}

// Answers true when the command was answered and nothing otherwise, so a script sees a refused
// text as nil.
int SetText(lua_State* L, InventoryItemHandle self, int command) {
  if (!Do(self, command, TextArg(L, 1))) return 0;
  lua_pushboolean(L, 1);
  return 1;
}

// A number the command fills; nothing when not answered.
int NumberOrNothing(lua_State* L, InventoryItemHandle self, int command) {
  // Starts at 0, so a command that answers without writing a value reads as 0.
  int32_t value = 0;
  if (!Do(self, command, &value)) return 0;
  lua_pushnumber(L, value);
  return 1;
}

// A number the command fills; nothing when not answered or negative.
int CountOrNothing(lua_State* L, InventoryItemHandle self, int command) {
  // Starts at -1, so a command that answers without writing a value counts as no answer, while a
  // written 0 is still pushed as a real count.
  int32_t value = -1;
  if (!Do(self, command, &value) || value < 0) return 0;
  lua_pushnumber(L, value);
  return 1;
}

}  // namespace

// ---- texts and trade values ----

int LuaInventoryItem::GetName(lua_State* L) { return TextOrNil(L, m_item, ITEM_GET_NAME); }
int LuaInventoryItem::GetDesc(lua_State* L) { return TextOrNil(L, m_item, ITEM_GET_DESC); }
int LuaInventoryItem::GetLongDesc(lua_State* L) { return TextOrEmpty(L, m_item, ITEM_GET_LONG_DESC); }

// The command's result is ignored: an empty value or an unanswered command leaves the string empty
// and the script gets "". Pushing with the length keeps any zero bytes inside the text.
int LuaInventoryItem::GetExtendedDesc(lua_State* L) {
  std::string text;
  Do(InventoryItemHandle(m_item), ITEM_GET_EXTENDED_DESC, &text);
  lua_pushlstring(L, text.data(), text.size());
  return 1;
}

int LuaInventoryItem::GetIcon(lua_State* L) { return TextOrNothing(L, m_item, ITEM_GET_ICON); }
int LuaInventoryItem::SetName(lua_State* L) { return SetText(L, m_item, ITEM_SET_NAME); }
int LuaInventoryItem::SetDesc(lua_State* L) { return SetText(L, m_item, ITEM_SET_DESC); }
int LuaInventoryItem::SetLongDesc(lua_State* L) { return SetText(L, m_item, ITEM_SET_LONG_DESC); }
int LuaInventoryItem::SetIcon(lua_State* L) { return SetText(L, m_item, ITEM_SET_ICON); }
int LuaInventoryItem::GetAmmoName(lua_State* L) { return TextOrNil(L, m_item, ITEM_GET_AMMO_NAME); }
int LuaInventoryItem::GetAmmoDesc(lua_State* L) { return TextOrNil(L, m_item, ITEM_GET_AMMO_DESC); }
int LuaInventoryItem::GetAmmoLongDesc(lua_State* L) { return TextOrEmpty(L, m_item, ITEM_GET_AMMO_LONG_DESC); }
int LuaInventoryItem::GetAmmoIcon(lua_State* L) { return TextOrNothing(L, m_item, ITEM_GET_AMMO_ICON); }
int LuaInventoryItem::GetPrice(lua_State* L) { return NumberOrNothing(L, m_item, ITEM_GET_PRICE); }

int LuaInventoryItem::SetPrice(lua_State* L) {
  // Only an answered command yields true. SetColor, SetOverlayIndex and SetStorageLocation drop
  // the result and return nothing.
  if (!Do(InventoryItemHandle(m_item), ITEM_SET_PRICE, LenientInt32(L, 1))) return 0;
  lua_pushboolean(L, 1);
  return 1;
}

int LuaInventoryItem::GetColor(lua_State* L) {
  int32_t color = 0;
  // The result is ignored, so an unanswered command reads as color 0; a script cannot tell the two
  // apart as it can with GetPrice.
  Do(InventoryItemHandle(m_item), ITEM_GET_COLOR, &color);
  lua_pushnumber(L, color);
  return 1;
}

int LuaInventoryItem::SetColor(lua_State* L) {
  Do(InventoryItemHandle(m_item), ITEM_SET_COLOR, LenientInt32(L, 1));
  return 0;
}

int LuaInventoryItem::GetOverlayIndex(lua_State* L) {
  int32_t index = 0;
  Do(InventoryItemHandle(m_item), ITEM_GET_OVERLAY_INDEX, &index);
  lua_pushnumber(L, index);
  return 1;
}

int LuaInventoryItem::SetOverlayIndex(lua_State* L) {
  Do(InventoryItemHandle(m_item), ITEM_SET_OVERLAY_INDEX, LenientInt32(L, 1));
  return 0;
}

int LuaInventoryItem::GetStorageLocation(lua_State* L) {
  int32_t location = 0;
  // Here the result matters: location 0 is a real answer, and nil means the command was not
  // answered.
  if (Do(InventoryItemHandle(m_item), ITEM_GET_STORAGE_LOCATION, &location)) {
    lua_pushnumber(L, location);
  } else {
    lua_pushnil(L);
  }
  return 1;
}

int LuaInventoryItem::SetStorageLocation(lua_State* L) {
  Do(InventoryItemHandle(m_item), ITEM_SET_STORAGE_LOCATION, LenientInt32(L, 1));
  return 0;
}

int LuaInventoryItem::GetMissionData(lua_State* L) { return TextOrNil(L, m_item, ITEM_GET_DATA); }

int LuaInventoryItem::SetMissionData(lua_State* L) {
  Do(InventoryItemHandle(m_item), ITEM_SET_DATA, TextArg(L, 1));
  return 0;
}

// ---- ammunition, cargo and damage ----

int LuaInventoryItem::GetAmmo(lua_State* L) {
  // A named handle rather than a temporary, because the item is looked at again after the command
  // has returned.
  InventoryItemHandle self(m_item);
  // A ship answers its hit points unsigned, the others signed.
  uint32_t value = 0;
  if (!Do(self, ITEM_GET_CURRENT, &value)) return 0;
  // The same 32 bits are read in two ways: 0xFFFFFFFF becomes 4294967295 for a ship item and -1
  // for any other item.
  if (dynamic_cast<ShipItem*>(self.Get())) {
    lua_pushnumber(L, value);
  } else {
    lua_pushnumber(L, static_cast<int32_t>(value));
  }
  return 1;
}

int LuaInventoryItem::GetMaxAmmo(lua_State* L) { return NumberOrNothing(L, m_item, ITEM_GET_MAX); }

int LuaInventoryItem::RepReload(lua_State* L) {
  // Without an argument nothing is returned and no command is sent; nil is kept for a command that
  // was not answered.
  if (lua_gettop(L) < 1) return 0;
  int32_t result = 0;
  if (Do(InventoryItemHandle(m_item), ITEM_REP_RELOAD, LenientInt32(L, 1), &result)) {
    lua_pushnumber(L, result);
  } else {
    lua_pushnil(L);
  }
  return 1;
}

int LuaInventoryItem::TakeAmmo(lua_State* L) {
  if (lua_gettop(L) < 1) return 0;
  Do(InventoryItemHandle(m_item), ITEM_TAKE_AMMO, LenientInt32(L, 1));
  return 0;
}

int LuaInventoryItem::GetMaxCargo(lua_State* L) { return CountOrNothing(L, m_item, ITEM_GET_MAX_CARGO); }
int LuaInventoryItem::GetCurCargo(lua_State* L) { return CountOrNothing(L, m_item, ITEM_GET_CUR_CARGO); }

int LuaInventoryItem::GetDamage(lua_State* L) {
  InventoryItemHandle self(m_item);
  // An empty value returns nothing. Any item returns seven numbers, the six sides and then their
  // sum, and the sides stay 0 if the command writes none.
  if (!self) return 0;
  uint32_t sides[6] = {};
  Do(self, ITEM_GET_DAMAGE, sides);
  // Summed in 64 bits, since six 32-bit sides can exceed 32 bits. Two sides of 3000000000 make
  // 6000000000, which is then reported as 4294967295.
  uint64_t sum = 0;
  for (uint32_t side : sides) {
    lua_pushnumber(L, side);
    sum += side;
  }
  lua_pushnumber(L, static_cast<lua_Number>(sum > UINT32_MAX ? UINT32_MAX : sum));
  return 7;
}

int LuaInventoryItem::SetDamage(lua_State* L) {
  const int count = lua_gettop(L);
  if (count < 1) return 0;
  // Only the last argument counts. The seven values of GetDamage can therefore be passed straight
  // back, but just their total is used and the old split between the sides is lost.
  const uint32_t total = NumberToUint32(lua_tonumber(L, count));
  const uint32_t share = total / 6;
  // The first side takes the remainder so that the sides add up to the total again: 100 gives a
  // share of 16 and a remainder of 4, so 20 and five times 16.
  const uint32_t sides[6] = {share + total % 6, share, share, share, share, share};
  Do(InventoryItemHandle(m_item), ITEM_SET_DAMAGE, sides);
  return 0;
}

int LuaInventoryItem::GiveDamage(lua_State* L) {
  const Float3* v = CheckGVector(L, 1);
  // The components are copied into a plain array, so the command does not depend on the script's
  // vector object staying as it is.
  const float vector[3] = {v->x, v->y, v->z};
  Do(InventoryItemHandle(m_item), ITEM_GIVE_DAMAGE, vector, LenientInt32(L, 2));
  return 0;
}

int LuaInventoryItem::Heal(lua_State*) {
  Do(InventoryItemHandle(m_item), ITEM_HEAL);
  return 0;
}

int LuaInventoryItem::DrainEnergy(lua_State* L) {
  // The cast selects a float argument for the command; the Lua number loses precision beyond that.
  Do(InventoryItemHandle(m_item), ITEM_DRAIN_ENERGY, static_cast<float>(LooseNumber(L, 1)));
  return 0;
}
