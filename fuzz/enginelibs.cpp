// The script tables OE, OManager and InvManager called under a protected
// call over a small world (an object of each generic type), an object class family that makes plain objects and an item type
// creator, with the arguments a script could pass: nil, booleans, numbers
// (extreme ones too), strings, class and item names, definition tables
// (nested, self-referencing, with raising metamethods), vectors,
// quaternions and object values. The scene dump is left out: it writes
// wherever its argument names.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/support/fuzzsupport.h"
#include "fuzz/support/luaarguments.h"
#include "gk/gameclock.h"
#include "lua/base/luaargs.h"
#include "lua/oeobject.h"
#include "lua/scriptlibraries.h"
#include "objectengine/objectdef.h"
#include "objectengine/objectmanager.h"
#include "objectengine/oe.h"
#include "objectengine/parametertableloader.h"
#include "objects/genericinventoryitem.h"
#include "objects/inventoryitemmanager.h"
#include "objects/mineinfo.h"
#include "objects/object.h"

namespace {

constexpr int kMaxCalls = 24;
constexpr int kMaxArguments = 6;
const char* const kLibraries[] = {"OE", "OManager", "InvManager"};

class FixtureObject : public Object {
 public:
  FixtureObject() = default;
  Object* Clone() override { return new FixtureObject(*this); }

 protected:
  FixtureObject(const FixtureObject& prototype) : Object(prototype) {}
};

class FixtureDef : public ObjectDef {
 public:
  explicit FixtureDef(int32_t type) { genericType = type; }
  void BuildPrototype() override {
    if (!prototype) SetPrototype(new FixtureObject);
  }
};

// The family "Fixture" of every generic type.
class FixtureClassDefs : public ObjectClassDefs {
 public:
  ObjectDef* CreateClass(const char* className, const char* genericTypeName) override {
    if (!className || std::strcmp(className, "Fixture") != 0) return nullptr;
    static const char* const kTypes[] = {"Generic", "Ship", "Weapon", "Fixed"};
    for (int32_t type = 0; type < 4; ++type) {
      if (genericTypeName && std::strcmp(genericTypeName, kTypes[type]) == 0) return new FixtureDef(type);
    }
    return nullptr;
  }
};

lua_State* g_L = nullptr;
ObjectEngine* g_engine = nullptr;
ObjectManager* g_manager = nullptr;
InventoryItemManager* g_items = nullptr;
FixtureClassDefs g_classDefs;
GameClock g_clock;
std::vector<std::string> g_functions[3];
int g_trap = LUA_NOREF;

constexpr const char* kTrapScript =
    "local fail = function() error('hostile metamethod') end\n"
    "local t = setmetatable({Radius = 1}, {__index = fail, __newindex = fail, __len = fail, __tostring = fail,\n"
    "                         __call = fail, __eq = fail, __lt = fail, __concat = fail})\n"
    "rawset(t, 'self', t)\n"
    "rawset(t, 3, 'three') rawset(t, 0.5, {}) rawset(t, 'empty', '')\n"
    "return t\n";

// Objects of generic types 0 to 3 in the world, near the origin.
void MakeFixtures(lua_State* L) {
  for (int type = 0; type < 4; ++type) {
    auto* object = new FixtureObject;
    object->id = MakeObjectKey(1, static_cast<uint16_t>(500 + type));
    object->genericType = type;
    object->classId = type == 1 ? 0x8000 | 1 : type;
    object->position = {static_cast<float>(type) * 2, 0, 0};
    object->radius = 1;
    object->radiusSquared = 1;
    object->AddRef();
    object->AddToWorld(false);
    PushOEObject(L, object);
    lua_setglobal(L, ("o" + std::to_string(type)).c_str());
    object->Release();
  }
  g_manager->RegisterDef("cls", new FixtureDef(0), kNoClassId);
}

// Tables nest at most this deep, so an input cannot outgrow the stack.
constexpr int kMaxNesting = 3;

void PushArgument(lua_State* L, kesfuzz::Input& in, int depth = 0) {
  luaL_checkstack(L, 4, "fuzz arguments");
  unsigned kind = in.U8() % 15;
  if (kind == 13 && depth >= kMaxNesting) kind = 0;
  if (kesfuzz::PushPlainArgument(L, in, kind) || kesfuzz::PushClassArgument(L, in, kind, g_trap)) return;
  switch (kind) {
    case 4: {
      const std::string_view s = in.Take(in.U8() % 16);
      lua_pushlstring(L, s.data(), s.size());
      break;
    }
    case 5: {
      static const char* const kNames[] = {"cls",   "Fixture", "Ship",   "Fixed", "object",
                                           "item",  "addon",   "flag",   "Generic", "Weapon"};
      lua_pushstring(L, kNames[in.U8() % 10]);
      break;
    }
    case 11: {
      static const char* const kObjects[] = {"o0", "o1", "o2", "o3"};
      lua_getglobal(L, kObjects[in.U8() % 4]);
      break;
    }
    case 12:
      PushNewOEObject(L);
      break;
    case 13: {
      // A definition table of a few entries.
      lua_newtable(L);
      const int entries = in.U8() % 4;
      for (int i = 0; i < entries; ++i) {
        PushArgument(L, in, depth + 1);
        PushArgument(L, in, depth + 1);
        if (lua_isnil(L, -2) || (lua_type(L, -2) == LUA_TNUMBER && lua_tonumber(L, -2) != lua_tonumber(L, -2))) {
          lua_pop(L, 2);
          continue;
        }
        lua_rawset(L, -3);
      }
      break;
    }
    default:
      lua_pushnumber(L, static_cast<double>(in.U32()));
      break;
  }
}

void Cleanup(lua_State* L) {
  lua_settop(L, 0);
  g_engine->SetNumWorkerThreads(0);
  g_engine->Clear();
  for (const char* name : {"o0", "o1", "o2", "o3"}) {
    lua_pushnil(L);
    lua_setglobal(L, name);
  }
  lua_gc(L, LUA_GCCOLLECT, 0);
  g_manager->ClearDefinitions();
  g_items->Clear();
  g_mine_radius_factor = kDefaultMineRadiusFactor;
  g_mine_min_radius = kDefaultMineMinRadius;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  g_engine = new ObjectEngine;
  g_object_engine = g_engine;
  g_manager = new ObjectManager;
  g_manager->m_ClassDefs = &g_classDefs;
  g_object_manager = g_manager;
  g_items = new InventoryItemManager;
  g_items->RegisterTypeCreator("flag", kItemFlag, CreateGenericInventoryItem);
  g_inventory_item_manager = g_items;
  g_game_clock = &g_clock;
  g_L = luaL_newstate();
  luaL_openlibs(g_L);
  RegisterGVectorClass(g_L);
  RegisterQuaternionClass(g_L);
  RegisterEventBufferClass(g_L);
  RegisterOEObjectClass(g_L);
  RegisterInventoryItemClass(g_L);
  RegisterOELibrary(g_L);
  RegisterOManagerLibrary(g_L);
  RegisterInvManagerLibrary(g_L);
  lua_settop(g_L, 0);
  for (int library = 0; library < 3; ++library) {
    lua_getglobal(g_L, kLibraries[library]);
    if (!lua_istable(g_L, -1)) std::abort();
    lua_pushnil(g_L);
    while (lua_next(g_L, -2)) {
      const std::string name = lua_tostring(g_L, -2);
      if (name != "DumpScene") g_functions[library].push_back(name);
      lua_pop(g_L, 1);
    }
    lua_pop(g_L, 1);
    if (g_functions[library].empty()) std::abort();
    std::sort(g_functions[library].begin(), g_functions[library].end());
  }
  if (luaL_dostring(g_L, kTrapScript) != 0) std::abort();
  g_trap = luaL_ref(g_L, LUA_REGISTRYINDEX);
  return 0;
}

// Input: calls, each the library (one byte), the function (one byte, its
// place among the library's names in byte order), the argument count (one
// byte), then the arguments, each a kind byte and its value.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::Input in(data, size);
  lua_State* L = g_L;
  g_engine->m_LocalOwner = 1;
  g_clock.time = g_engine->m_TimeMs + 64;
  MakeFixtures(L);
  // Restarting the physics workers once, with a few of them, shows what any
  // later or larger restart would; dozens of pools of up to 64 threads per
  // input would only time thread start-up.
  bool workersRestarted = false;
  for (int n = 0; n < kMaxCalls && !in.Empty(); ++n) {
    const int library = in.U8() % 3;
    const std::vector<std::string>& functions = g_functions[library];
    const std::string& function = functions[in.U8() % functions.size()];
    lua_getglobal(L, kLibraries[library]);
    lua_getfield(L, -1, function.c_str());
    lua_remove(L, -2);
    const int count = in.U8() % (kMaxArguments + 1);
    for (int i = 0; i < count; ++i) PushArgument(L, in);
    const bool restartsWorkers = library == 0 && function == "SetNumWorkerThreads";
    const bool manyWorkers = restartsWorkers && count > 0 && lua_type(L, -count) == LUA_TNUMBER &&
                             !(lua_tonumber(L, -count) <= 4);
    if (!restartsWorkers || (!workersRestarted && !manyWorkers)) lua_pcall(L, count, LUA_MULTRET, 0);
    workersRestarted = workersRestarted || restartsWorkers;
    lua_settop(L, 0);
  }
  Cleanup(L);
  return 0;
}
