// The InventoryItem class's methods called under a protected call over
// fixture items (an item of a defined type, an item that answers every
// command with records of its own, a ship item without a class, and empty
// values), with the arguments a script could pass: nil, booleans, numbers
// (extreme ones too), strings, tables whose metamethods fail, vectors,
// quaternions, event buffers, other items and objects.
#include "lua/inventoryitem.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/support/fuzzsupport.h"
#include "fuzz/support/luaarguments.h"
#include "lua/base/luaargs.h"
#include "lua/eventbuffer.h"
#include "lua/oeobject.h"
#include "lua/scriptlibraries.h"
#include "objects/genericinventoryitem.h"
#include "objects/inventoryitemmanager.h"
#include "objects/parametermap.h"
#include "objects/shipitem.h"
#include "objects/shiptypes.h"

namespace {

constexpr int kMaxCalls = 24;
constexpr int kMaxArguments = 6;
constexpr uint32_t kOre = 4000;

// Answers the commands with records: texts, numbers, damage, ports and
// weapon groups.
class FixtureItem : public GenericInventoryItem {
 public:
  explicit FixtureItem(const ParameterMap& params) : GenericInventoryItem(1, params) {
    for (int32_t type : {0, 1, 1, 0, 4}) {
      ShipPort port;
      port.type = type;
      port.name = type ? "gun" : nullptr;
      m_ports.push_back(port);
    }
  }
  int Do(int command, ItemArg first, ItemArg second) override {
    switch (command) {
      case ITEM_GET_NAME:
      case ITEM_GET_DESC:
      case ITEM_GET_ICON:
      case ITEM_GET_DATA:
        if (auto** out = first.AsPointer<const char*>()) *out = command == ITEM_GET_ICON ? nullptr : "fixture";
        return 1;
      case ITEM_GET_EXTENDED_DESC:
        if (auto* out = first.AsPointer<std::string>()) *out += "extended";
        return 1;
      case ITEM_GET_PRICE:
      case ITEM_GET_MAX_CARGO:
      case ITEM_GET_COLOR:
        if (auto* out = first.AsPointer<int32_t>()) *out = command == ITEM_GET_MAX_CARGO ? -1 : 7;
        return 1;
      case ITEM_REP_RELOAD:
        if (auto* out = second.AsPointer<int32_t>()) *out = 3;
        return 1;
      case ITEM_GET_DAMAGE:
        if (auto* out = first.AsPointer<uint32_t>()) {
          for (int i = 0; i < 6; ++i) out[i] = 0xFFFFFFFFu;
        }
        return 1;
      case ITEM_GET_SHIP_CONNECTIONS:
        if (auto** out = first.AsPointer<int32_t*>()) *out = m_ids;
        return 5;
      case ITEM_GET_ENERGY_STATUS:
        if (auto* info = first.AsPointer<ShipEnergyInfo>()) {
          info->ports = &m_ports;
          info->groups = &m_groups;
        }
        return 1;
      default:
        return command % 2;
    }
  }

 private:
  ShipPortList m_ports;
  std::vector<std::vector<uint32_t>> m_groups{{}, {2}, {3, 2}};
  int32_t m_ids[5] = {0, 9, 0, 4, 0};
};

lua_State* g_L = nullptr;
InventoryItemManager* g_manager = nullptr;
ParameterMap* g_params = nullptr;
size_t g_methodCount = 0;
int g_trap = LUA_NOREF;

constexpr const char* kNames[] = {"i1", "i2", "i3", "i4"};

void SetItem(lua_State* L, const char* name, InventoryItemHandle item) {
  PushInventoryItemHandle(L, item);
  lua_setglobal(L, name);
}

void MakeFixtures(lua_State* L) {
  SetItem(L, "i1", g_manager->CreateItem(kOre));
  SetItem(L, "i2", InventoryItemHandle(new FixtureItem(*g_params)));
  PushInventoryItem(L);
  lua_setglobal(L, "i3");
  SetItem(L, "i4", InventoryItemHandle(new ShipItem(1, *g_params)));
}

void PushItemValue(lua_State* L, uint8_t which) { lua_getglobal(L, kNames[which % 4]); }

void PushArgument(lua_State* L, kesfuzz::Input& in) {
  const unsigned kind = in.U8() % 13;
  if (kesfuzz::PushPlainArgument(L, in, kind) || kesfuzz::PushClassArgument(L, in, kind, g_trap)) return;
  switch (kind) {
    case 4: {
      const std::string_view s = in.Take(in.U8() % 16);
      lua_pushlstring(L, s.data(), s.size());
      break;
    }
    case 5: {
      // A port list.
      lua_newtable(L);
      const int count = in.U8() % 8;
      for (int i = 1; i <= count; ++i) {
        lua_pushnumber(L, static_cast<int8_t>(in.U8()));
        lua_rawseti(L, -2, i);
      }
      break;
    }
    case 11:
      PushNewOEObject(L);
      break;
    default:
      PushItemValue(L, in.U8());
      break;
  }
}

void Cleanup(lua_State* L) {
  lua_settop(L, 0);
  for (const char* name : kNames) {
    lua_pushnil(L);
    lua_setglobal(L, name);
  }
  lua_gc(L, LUA_GCCOLLECT, 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  g_params = new ParameterMap;
  g_manager = new InventoryItemManager;
  g_inventory_item_manager = g_manager;
  g_manager->RegisterTypeCreator("flag", kItemFlag, CreateGenericInventoryItem);
  ParameterMap ore;
  ore.Set("Name", "Iron ore");
  g_manager->DefineItem({"Ore", "flag", "12"}, ore, kOre);
  g_L = luaL_newstate();
  luaL_openlibs(g_L);
  RegisterGVectorClass(g_L);
  RegisterQuaternionClass(g_L);
  RegisterEventBufferClass(g_L);
  RegisterOEObjectClass(g_L);
  RegisterInventoryItemClass(g_L);
  g_methodCount = kesfuzz::CountClassMethods(g_L, "InventoryItem", LuaInventoryItem::methods);
  g_trap = kesfuzz::MakeTrap(g_L);
  return 0;
}

// Input: calls, each the method (one byte, its place in the class's table),
// the self value (one byte: an item value, or a number), the argument count
// (one byte), then the arguments, each a kind byte and its value.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::Input in(data, size);
  lua_State* L = g_L;
  MakeFixtures(L);
  kesfuzz::CallClassMethods(L, in, "InventoryItem", LuaInventoryItem::methods, g_methodCount, kMaxCalls, kMaxArguments,
                            PushItemValue, PushArgument);
  Cleanup(L);
  return 0;
}
