// The flight control's and the turret's script functions of the table Game,
// called under a protected call with the arguments a script could pass:
// nil, booleans, numbers (extreme ones too), numeric and other strings,
// tables whose metamethods fail, vectors, inventory items (a ship item with
// a ship, one without, another kind) and world objects (in the world,
// answering the turret's commands, empty), over item types with and without
// an add-on and types that do not exist. After each input the controlled
// ship is dropped and the turret left.
#include "client/screens/flightscript.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "client/camera/camera.h"
#include "client/camera/flightcontrol.h"
#include "client/camera/turretproxy.h"
#include "client/scripthooks.h"
#include "fuzz/support/fuzzsupport.h"
#include "fuzz/support/luaarguments.h"
#include "lua/base/luaargs.h"
#include "lua/inventoryitem.h"
#include "lua/oeobject.h"
#include "lua/scriptlibraries.h"
#include "objectengine/oe.h"
#include "objects/addonmanager.h"
#include "objects/genericinventoryitem.h"
#include "objects/inventoryitemmanager.h"
#include "objects/itemtypes.h"
#include "objects/object.h"
#include "objects/parametermap.h"
#include "objects/shipitem.h"
#include "objects/shiptypes.h"

namespace {

constexpr int kMaxCalls = 16;
constexpr int kMaxArguments = 6;

// A ship as far as the flight control and the turret ask: controls, maximum
// speed, status, mounts, shields.
class FixtureShip : public Object {
 public:
  FixtureShip() {
    m_mounts.resize(3);
    m_mounts[2].position = {1, 2, 3};
  }
  bool Do(int command, void* data) override {
    if (!data) return false;
    switch (command) {
      case 2:
        *static_cast<ShipControls**>(data) = &m_controls;
        return false;
      case 3:
        std::memcpy(&m_controls, data, sizeof m_controls);
        return true;
      case 7:
        *static_cast<ShipDamage**>(data) = &m_damage;
        return true;
      case 19:
        *static_cast<float*>(data) = 40;
        return true;
      case 20:
        *static_cast<ShipPortList**>(data) = &m_mounts;
        return true;
      case 95:
      case 97:
        *static_cast<int32_t*>(data) = -command;
        return true;
      default:
        return false;
    }
  }

 private:
  ShipControls m_controls;
  ShipDamage m_damage;
  ShipPortList m_mounts;
};

lua_State* g_L = nullptr;
int g_trap = LUA_NOREF;
uint32_t g_types[3] = {};

const lua_CFunction kFunctions[] = {
    LuaSetControlledShip,  LuaGetCurrentPhysicalInputControls,
    LuaPlayerHasMoved,     LuaClearPlayerMovedFlag,
    LuaSetPlayerMovedFlag, LuaEnableInput,
    LuaDisableInput,       LuaIsInputEnabled,
    LuaEnableWeapons,      LuaDisableWeapons,
    LuaAreWeaponsEnabled,  LuaGetFlightMode,
    LuaSetFlightMode,      LuaGetDesiredSpeed,
    LuaSetDesiredSpeed,    LuaEnterTurret,
    LuaLeaveTurret,        LuaGetTurretObjectID,
    LuaGetTurretHealth,
};
constexpr size_t kFunctionCount = sizeof kFunctions / sizeof kFunctions[0];

uint32_t DefineItemType(InventoryItemManager& manager, const char* name, const char* typeName, const char* addOn) {
  ParameterMap params;
  if (addOn) params.Set("AddOn", addOn);
  DefDescription head;
  head.name = name;
  head.className = typeName;
  return manager.DefineItem(head, params, InventoryItemManager::kHashedId);
}

void SetGlobalItem(lua_State* L, const char* name, GenericInventoryItem* item) {
  InventoryItemHandle handle(item);
  PushInventoryItemHandle(L, handle);
  lua_setglobal(L, name);
}

void PushArgument(lua_State* L, kesfuzz::Input& in) {
  const unsigned kind = in.U8() % 16;
  if (kesfuzz::PushPlainArgument(L, in, kind) || kesfuzz::PushClassArgument(L, in, kind, g_trap)) return;
  switch (kind) {
    case 4: {
      const std::string_view s = in.Take(in.U8() % 16);
      lua_pushlstring(L, s.data(), s.size());
      break;
    }
    case 5:
      // An item type id: with an add-on, without one, unknown.
      lua_pushnumber(L, g_types[in.U8() % 3]);
      break;
    case 11:
    case 12: {
      static const char* const kItems[] = {"i1", "i2", "i3"};
      lua_getglobal(L, kItems[in.U8() % 3]);
      break;
    }
    default: {
      static const char* const kObjects[] = {"o1", "o2", "o3"};
      lua_getglobal(L, kObjects[in.U8() % 3]);
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  RegisterScriptHooks();
  auto* engine = new ObjectEngine;
  engine->m_LocalOwner = 1;
  engine->m_StepMs = 64;
  engine->m_StepSeconds = 0.064f;
  g_object_engine = engine;
  auto* addons = new AddOnManager;
  g_addon_manager = addons;
  ParameterMap laser;
  laser.Set("Type", "0");
  addons->AddDef("Blaster01", laser);
  auto* items = new InventoryItemManager;
  g_inventory_item_manager = items;
  RegisterItemTypeCreators(*items);
  g_types[0] = DefineItemType(*items, "BlasterItem", "addon", "Blaster01");
  g_types[1] = DefineItemType(*items, "Flag", "flag", nullptr);
  g_types[2] = 0x7777;

  g_L = luaL_newstate();
  luaL_openlibs(g_L);
  RegisterGVectorClass(g_L);
  RegisterQuaternionClass(g_L);
  RegisterEventBufferClass(g_L);
  RegisterOEObjectClass(g_L);
  RegisterInventoryItemClass(g_L);

  // Objects: a local player ship in the world (which the flight step runs
  // while a turret is manned), a detached one, and an empty value.
  auto* inWorld = new FixtureShip;
  inWorld->id = MakeObjectKey(1, 500);
  inWorld->classId = 0x8001;
  inWorld->category = 1;
  inWorld->AddRef();
  inWorld->AddToWorld(true);
  PushOEObject(g_L, inWorld);
  lua_setglobal(g_L, "o1");
  inWorld->Release();
  auto* detached = new FixtureShip;
  detached->id = MakeObjectKey(2, 600);
  PushOEObject(g_L, detached);
  lua_setglobal(g_L, "o2");
  PushNewOEObject(g_L);
  lua_setglobal(g_L, "o3");

  // Items: a ship item without a class (so without a ship), a plain item
  // and an empty value.
  ParameterMap shipParams;
  shipParams.Set("ship", "nothing");
  SetGlobalItem(g_L, "i1", new ShipItem(7, shipParams));
  SetGlobalItem(g_L, "i2", new GenericInventoryItem(9, ParameterMap{}));
  PushInventoryItem(g_L);
  lua_setglobal(g_L, "i3");

  g_trap = kesfuzz::MakeTrap(g_L);
  return 0;
}

// Input: calls, each the function (one byte, its place in a fixed list),
// the argument count (one byte), then the arguments, each a kind byte and
// its value. Each call is followed by one flight step and one fire step.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::Input in(data, size);
  lua_State* L = g_L;
  for (int n = 0; n < kMaxCalls && !in.Empty(); ++n) {
    lua_pushcfunction(L, kFunctions[in.U8() % kFunctionCount]);
    const int count = in.U8() % (kMaxArguments + 1);
    for (int i = 0; i < count; ++i) PushArgument(L, in);
    lua_pcall(L, count, LUA_MULTRET, 0);
    lua_settop(L, 0);
    FlightControlStep();
    WeaponFireStep();
    DesiredSpeedUpdate();
  }
  ReleaseControlledShip();
  ResetTurret();
  if (Object* anchor = g_camera_anchor) {
    g_camera_anchor = nullptr;
    anchor->Release();
  }
  lua_gc(L, LUA_GCCOLLECT, 0);
  return 0;
}
