// The script table OManager: object class definitions made from Lua tables
// and the questions the scripts ask about them.
#include <vector>

#include "lua/base/luanumbers.h"
#include "lua/base/luaregister.h"
#include "lua/oeobject.h"
#include "lua/parametertable.h"
#include "lua/scriptlibraries.h"
#include "objectengine/objectdef.h"
#include "objectengine/objectmanager.h"
#include "objectengine/parametertableloader.h"
#include "objects/parametermap.h"

namespace {

// Turns script tables into object classes and answers lookups by class id, name or generic type.
// The defining functions gather argument texts into a DefDescription and argument 5 into a
// ParameterMap, then hand both to g_object_manager or, in DefineEntity, to a loader picked by
// kind. The lookups find an ObjectDef first and read their answer from it. The manager pointer may
// be null, and then nothing is defined or found through it.
uint32_t ClassIdArg(lua_State* L, int index) { return NumberToUint32(luaL_checknumber(L, index)); }

// The id is converted before the manager is tested, so a non-number raises an error either way;
// null covers both no manager and an unknown id.
ObjectDef* ClassArg(lua_State* L, int index) {
  const uint32_t id = ClassIdArg(L, index);
  return g_object_manager ? g_object_manager->FindDef(id) : nullptr;
}

int AddObjectDef(lua_State* L) {
  if (lua_gettop(L) < 5) return 0;
  const uint32_t id = lua_isnil(L, 1) ? kNoClassId : ClassIdArg(L, 1);
  // Each text gets its own buffer because the description keeps all three pointers until
  // DefineClass reads them.
  char buffers[3][32];
  DefDescription description;
  description.name = StringOrNumberText(L, 2, buffers[0]);
  description.className = StringOrNumberText(L, 3, buffers[1]);
  description.genericTypeName = StringOrNumberText(L, 4, buffers[2]);
  ParameterMap parameters;
  ReadParameterTable(L, 5, parameters);
  if (!g_object_manager) return 0;
  const uint32_t made = g_object_manager->DefineClass(description, parameters, id);
  // nil tells the script that the class was not made; too few arguments or no manager give no
  // result at all.
  if (made == kNoClassId) {
    lua_pushnil(L);
  } else {
    lua_pushnumber(L, made);
  }
  return 1;
}

int DefineEntity(lua_State* L) {
  if (lua_gettop(L) < 5) return 0;
  char buffers[4][32];
  const char* kind = StringOrNumberText(L, 1, buffers[0]);
  DefDescription description;
  description.name = StringOrNumberText(L, 2, buffers[1]);
  description.className = StringOrNumberText(L, 3, buffers[2]);
  description.genericTypeName = StringOrNumberText(L, 4, buffers[3]);
  ParameterMap parameters;
  ReadParameterTable(L, 5, parameters);
  ParameterTableLoader* loader = kind ? FindParameterTableLoader(kind) : nullptr;
  // All three texts are required here, whereas AddObjectDef passes nulls on to DefineClass. The
  // script is not told whether anything was defined.
  if (loader && description.name && description.className && description.genericTypeName) {
    loader->Define(description, parameters);
  }
  return 0;
}

int GetObjectPrototype(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  ObjectDef* definition = g_object_manager ? g_object_manager->FindDefByName(name) : nullptr;
  Object* prototype = definition ? definition->GetPrototype() : nullptr;
  if (!prototype) return 0;
  // The script gets the prototype itself with a further reference, not a copy, so what it changes
  // there changes the prototype.
  PushOEObject(L, prototype);
  return 1;
}

int GetParameter(lua_State* L) {
  ObjectDef* definition = ClassArg(L, 1);
  const char* key = luaL_checkstring(L, 2);
  const char* value = definition ? definition->GetParameter(key) : nullptr;
  if (!value) return 0;
  lua_pushstring(L, value);
  return 1;
}

int TypeToClassType(lua_State* L) {
  ObjectDef* definition = ClassArg(L, 1);
  if (!definition) return 0;
  lua_pushnumber(L, definition->category);
  return 1;
}

int TypeToGenericClassType(lua_State* L) {
  ObjectDef* definition = ClassArg(L, 1);
  if (!definition) return 0;
  lua_pushnumber(L, definition->genericType);
  return 1;
}

// Pushes exactly one value, nil for an empty name, so callers can count on the stack.
void PushName(lua_State* L, const ObjectDef* definition) {
  if (definition->name.empty()) {
    lua_pushnil(L);
  } else {
    lua_pushlstring(L, definition->name.data(), definition->name.size());
  }
}

int TypeToObjectName(lua_State* L) {
  ObjectDef* definition = ClassArg(L, 1);
  if (!definition) return 0;
  PushName(L, definition);
  return 1;
}

int ObjectNameToType(lua_State* L) {
  const int count = lua_gettop(L);
  luaL_checkstack(L, 1, "too many arguments");
  for (int i = 1; i <= count; ++i) {
    char buffer[32];
    const char* name = StringOrNumberText(L, i, buffer);
    ObjectDef* definition = name && g_object_manager ? g_object_manager->FindDefByName(name) : nullptr;
    if (definition && definition->classId != kNoClassId) {
      lua_pushnumber(L, definition->classId);
    } else {
      lua_pushnil(L);
    }
    // Each answer takes its argument's slot, so any count of arguments fits.
    lua_replace(L, i);
  }
  // One answer per argument in the same order: a known, an unknown and a known name give id, nil,
  // id.
  return count;
}

int FindObjectsByGenericType(lua_State* L) {
  const int32_t type = ClampToInt32(luaL_checknumber(L, 1));
  std::vector<ObjectDef*> found;
  if (g_object_manager) g_object_manager->FindByGenericType(type, found);
  lua_createtable(L, static_cast<int>(found.size()), 0);
  for (size_t i = 0; i < found.size(); ++i) {
    // An unnamed class keeps its number but gets no entry: with three found and the second
    // unnamed, the keys are 1 and 3.
    if (found[i]->name.empty()) continue;
    PushName(L, found[i]);
    lua_rawseti(L, -2, static_cast<int>(i + 1));
  }
  return 1;
}

// The order is the table's surface.
const luaL_Reg kOManagerFunctions[] = {
    {"AddObjectDef", AddObjectDef},
    {"DefineEntity", DefineEntity},
    {"GetObjectPrototype", GetObjectPrototype},
    {"GetParameter", GetParameter},
    {"TypeToClassType", TypeToClassType},
    {"TypeToGenericClassType", TypeToGenericClassType},
    {"TypeToObjectName", TypeToObjectName},
    {"ObjectNameToType", ObjectNameToType},
    {"FindObjectsByGenericType", FindObjectsByGenericType},
    {nullptr, nullptr},
};

}  // namespace

void RegisterOManagerLibrary(lua_State* L) { LuaRegisterLibrary(L, "OManager", kOManagerFunctions); }
