// The script table InvManager: inventory item types defined from Lua tables
// and looked up by id and name.
#include "lua/base/luanumbers.h"
#include "lua/base/luaregister.h"
#include "lua/inventoryitem.h"
#include "lua/parametertable.h"
#include "lua/scriptlibraries.h"
#include "objects/inventoryitemmanager.h"
#include "objects/parametermap.h"

namespace {

uint32_t TypeIdArg(lua_State* L, int index) { return NumberToUint32(LooseNumber(L, index)); }

int AddObjectDef(lua_State* L) {
  if (lua_gettop(L) < 5) return 0;
  // A nil id passes kHashedId to DefineItem in place of a number. Anything else that is not a
  // number raises Lua's argument error, before the parameter map exists.
  const uint32_t id = lua_isnil(L, 1) ? InventoryItemManager::kHashedId : NumberToUint32(luaL_checknumber(L, 1));
  // One buffer per text, because head keeps all three pointers until DefineItem and a number's
  // text may lie in its buffer.
  char buffers[3][32];
  DefDescription head;
  head.name = StringOrNumberText(L, 2, buffers[0]);
  head.className = StringOrNumberText(L, 3, buffers[1]);
  head.genericTypeName = StringOrNumberText(L, 4, buffers[2]);
  ParameterMap parameters;
  ReadParameterTable(L, 5, parameters);
  // No manager returns nothing, while a definition the manager turns down returns nil.
  if (!g_inventory_item_manager) return 0;
  const uint32_t made = g_inventory_item_manager->DefineItem(head, parameters, id);
  if (made == InventoryItemManager::kUnknownType) {
    lua_pushnil(L);
  } else {
    lua_pushnumber(L, made);
  }
  return 1;
}

int GetInventoryItemPrototype(lua_State* L) {
  const uint32_t id = TypeIdArg(L, 1);
  InventoryItemHandle prototype;
  if (g_inventory_item_manager) prototype = g_inventory_item_manager->GetPrototype(id);
  if (!prototype.Get()) {
    lua_pushnil(L);
    return 1;
  }
  // The push takes over this reference and releases the handle, so prototype must not be used
  // afterwards.
  PushInventoryItemHandle(L, prototype);
  return 1;
}

int InventoryItemTypeToName(lua_State* L) {
  const int count = lua_gettop(L);
  // One spare slot is enough, as each pushed answer is moved down before the next is made.
  luaL_checkstack(L, 1, "too many arguments");
  for (int i = 1; i <= count; ++i) {
    const char* name = nullptr;
    // Numeric strings count as numbers here. Any other argument gets nil in its own place, so
    // answers and arguments stay lined up.
    if (lua_isnumber(L, i) && g_inventory_item_manager) {
      name = g_inventory_item_manager->GetItemTypeName(TypeIdArg(L, i));
    }
    if (name) {
      lua_pushstring(L, name);
    } else {
      lua_pushnil(L);
    }
    // Each answer takes its argument's slot, so any count of arguments fits.
    lua_replace(L, i);
  }
  return count;
}

int InventoryItemToType(lua_State* L) {
  const int count = lua_gettop(L);
  luaL_checkstack(L, 1, "too many arguments");
  for (int i = 1; i <= count; ++i) {
    // Reused for each argument; the lookup is finished before the next round overwrites it.
    char buffer[32];
    const char* name = StringOrNumberText(L, i, buffer);
    const uint32_t id = name && g_inventory_item_manager ? g_inventory_item_manager->GetItemTypeByName(name)
                                                         : InventoryItemManager::kUnknownType;
    // An unknown name becomes nil in place: a known name followed by an unknown one returns its id
    // and then nil.
    if (id == InventoryItemManager::kUnknownType) {
      lua_pushnil(L);
    } else {
      lua_pushnumber(L, id);
    }
    // Each answer takes its argument's slot, so any count of arguments fits.
    lua_replace(L, i);
  }
  return count;
}

int GetInventoryItemParameter(lua_State* L) {
  const uint32_t id = TypeIdArg(L, 1);
  char buffer[32];
  const char* key = StringOrNumberText(L, 2, buffer);
  const char* value = key && g_inventory_item_manager ? g_inventory_item_manager->GetParameter(id, key) : nullptr;
  // A missing key, type or manager returns no value at all rather than nil.
  if (!value) return 0;
  lua_pushstring(L, value);
  return 1;
}

// The order is the table's surface.
const luaL_Reg kInvManagerFunctions[] = {
    {"AddObjectDef", AddObjectDef},
    {"GetInventoryItemPrototype", GetInventoryItemPrototype},
    {"InventoryItemTypeToName", InventoryItemTypeToName},
    {"InventoryItemToType", InventoryItemToType},
    {"GetInventoryItemParameter", GetInventoryItemParameter},
    {nullptr, nullptr},
};

}  // namespace

void RegisterInvManagerLibrary(lua_State* L) { LuaRegisterLibrary(L, "InvManager", kInvManagerFunctions); }
