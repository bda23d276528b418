// The OEObject class's methods called under a protected call over fixture
// objects (one in the world, one detached with a box model, one that answers
// every command with records of its own, and empty values), with the
// arguments a script could pass: nil, booleans, numbers (extreme ones too),
// strings, tables whose metamethods fail, vectors, quaternions, event
// buffers, other objects and trajectory tables.
#include "lua/oeobject.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "fuzz/support/fuzzsupport.h"
#include "fuzz/support/luaarguments.h"
#include "lua/base/luaargs.h"
#include "lua/eventbuffer.h"
#include "lua/scriptlibraries.h"
#include "objectengine/objectdef.h"
#include "objectengine/objectmanager.h"
#include "objectengine/oe.h"
#include "objects/extranode.h"
#include "objects/object.h"
#include "objects/shiptypes.h"

namespace {

constexpr int kMaxCalls = 24;
constexpr int kMaxArguments = 6;

// Every fixture object alive, so the links between them can be undone at
// the end of an input (a parent and its child hold each other).
std::set<Object*> g_live;

class FixtureObject : public Object {
 public:
  FixtureObject() { g_live.insert(this); }
  ~FixtureObject() override { g_live.erase(this); }
  Object* Clone() override { return new FixtureObject(*this); }

  bool Do(int command, void* data) override {
    if (!answers) return false;
    switch (command) {
      case 2:
        *static_cast<ShipControls**>(data) = &m_controls;
        return false;
      case 5:
        *static_cast<const char**>(data) = "fixture";
        return true;
      case 7:
        *static_cast<ShipDamage**>(data) = &m_damage;
        return true;
      case 9:
        static_cast<DamageRecord*>(data)->amount[0] = 1;
        return true;
      case 22:
        *static_cast<ExtraNodeList**>(data) = &m_nodes;
        return true;
      case 29:
      case 80:
        static_cast<float*>(data)[0] = 2;
        return true;
      case 12:
      case 39:
      case 95:
      case 102:
      case 108:
        *static_cast<int32_t*>(data) = command;
        return true;
      default:
        return command != 1 && command != 23 && command != 82 && command != 83 && command != 4 && data;
    }
  }

  bool answers = false;

 protected:
  FixtureObject(const FixtureObject& prototype) : Object(prototype) { g_live.insert(this); }

 private:
  ShipControls m_controls;
  ShipDamage m_damage;
  ExtraNode m_node{"node", {1, 2, 3}, {}, nullptr};
  ExtraNodeList m_nodes{&m_node, nullptr};
};

class FixtureDef : public ObjectDef {
 public:
  void BuildPrototype() override {
    if (!prototype) SetPrototype(new FixtureObject);
  }
};

lua_State* g_L = nullptr;
ObjectEngine* g_engine = nullptr;
ObjectManager* g_manager = nullptr;
size_t g_methodCount = 0;
int g_trap = LUA_NOREF;

// The values an input works on: globals o1 (in the world), o2 (detached,
// answering commands) and o3 (empty).
void MakeFixtures(lua_State* L) {
  auto* inWorld = new FixtureObject;
  inWorld->id = MakeObjectKey(1, 500);
  inWorld->AddRef();
  inWorld->AddToWorld(true);
  PushOEObject(L, inWorld);
  lua_setglobal(L, "o1");
  inWorld->Release();

  auto* detached = new FixtureObject;
  detached->id = MakeObjectKey(2, 600);
  detached->answers = true;
  detached->category = 1;
  detached->position = {3, 0, 0};
  PushOEObject(L, detached);
  lua_setglobal(L, "o2");

  PushNewOEObject(L);
  lua_setglobal(L, "o3");
}

void PushObjectValue(lua_State* L, uint8_t which) {
  static const char* const kNames[] = {"o1", "o2", "o3"};
  lua_getglobal(L, kNames[which % 3]);
}

void PushArgument(lua_State* L, kesfuzz::Input& in) {
  const unsigned kind = in.U8() % 14;
  if (kesfuzz::PushPlainArgument(L, in, kind) || kesfuzz::PushClassArgument(L, in, kind, g_trap)) return;
  switch (kind) {
    case 4: {
      const std::string_view s = in.Take(in.U8() % 16);
      lua_pushlstring(L, s.data(), s.size());
      break;
    }
    case 5:
      lua_pushstring(L, "cls");
      break;
    case 11:
    case 12:
      PushObjectValue(L, in.U8());
      break;
    default: {
      // A trajectory table, maybe with a parent.
      lua_newtable(L);
      *PushNewGVector(L) = {static_cast<int8_t>(in.U8()) * 1.0f, 0, 0};
      lua_setfield(L, -2, "position");
      const uint8_t parent = in.U8();
      if (parent < 3) {
        PushObjectValue(L, parent);
        lua_setfield(L, -2, "parent");
      } else if (parent < 6) {
        lua_pushnumber(L, parent);
        lua_setfield(L, -2, parent == 3 ? "parent" : "orientation");
      }
      break;
    }
  }
}

// Undoes every link between fixture objects, then lets the collector and the
// engine drop the rest.
void Cleanup(lua_State* L) {
  lua_settop(L, 0);
  g_engine->Clear();
  std::vector<Object*> linked;
  for (Object* object : g_live) {
    if (!object->m_children.empty()) {
      object->AddRef();
      linked.push_back(object);
    }
  }
  for (Object* object : linked) {
    while (!object->m_children.empty()) object->RemoveChild(object->m_children.begin()->second.child);
  }
  for (Object* object : linked) object->Release();
  for (const char* name : {"o1", "o2", "o3"}) {
    lua_pushnil(L);
    lua_setglobal(L, name);
  }
  lua_gc(L, LUA_GCCOLLECT, 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  g_engine = new ObjectEngine;
  g_engine->m_LocalOwner = 1;
  g_object_engine = g_engine;
  g_manager = new ObjectManager;
  g_object_manager = g_manager;
  g_manager->RegisterDef("cls", new FixtureDef, kNoClassId);
  g_L = luaL_newstate();
  luaL_openlibs(g_L);
  RegisterGVectorClass(g_L);
  RegisterQuaternionClass(g_L);
  RegisterEventBufferClass(g_L);
  RegisterOEObjectClass(g_L);
  g_methodCount = kesfuzz::CountClassMethods(g_L, "OEObject", LuaOEObject::methods);
  g_trap = kesfuzz::MakeTrap(g_L);
  return 0;
}

// Input: calls, each the method (one byte, its place in the class's table),
// the self value (one byte: an object value, or a number), the argument
// count (one byte), then the arguments, each a kind byte and its value.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::Input in(data, size);
  lua_State* L = g_L;
  MakeFixtures(L);
  kesfuzz::CallClassMethods(L, in, "OEObject", LuaOEObject::methods, g_methodCount, kMaxCalls, kMaxArguments,
                            PushObjectValue, PushArgument);
  Cleanup(L);
  return 0;
}
