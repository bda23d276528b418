// Element handles, the elements' Lua objects and the handle functions of the
// table iup.
#include <cstdint>
#include <cstring>

#include "iup/elementref.h"
#include "iup/iup.h"
#include "iup/komaps.h"
#include "iuplua5/iuplua.h"
#include "iuplua5/iupluafunctions.h"
#include "lua/base/luapcall.h"

namespace {

// A handle keeps its element's serial number, not its address: a script
// may hold a handle long after the element went, and an element made later
// at that address is not the one the handle names.
constexpr size_t kHandleSize = sizeof(uint64_t);

// Whether the value is a handle; the element it names (null once that is
// destroyed) in *element.
bool HandleElement(lua_State* L, int index, Ihandle** element) {
  *element = nullptr;
  if (lua_type(L, index) != LUA_TUSERDATA || lua_objlen(L, index) != kHandleSize) return false;
  if (!lua_getmetatable(L, index)) return false;
  lua_getfield(L, LUA_REGISTRYINDEX, kIupHandleClass);
  const bool handle = lua_rawequal(L, -1, -2) != 0;
  lua_pop(L, 2);
  if (!handle) return false;
  uint64_t serial = 0;
  std::memcpy(&serial, lua_touserdata(L, index), kHandleSize);
  *element = ElementRef::FromSerial(serial).Get();
  return true;
}

// The check of the value at the index, reported as argument n.
Ihandle* CheckAt(lua_State* L, int index, int n) {
  Ihandle* element = nullptr;
  const bool handle = HandleElement(L, index, &element);
  const char* message = nullptr;
  if (!handle)
    message = "iup handle expected";
  else if (!element)
    message = "deleted iup handle referenced";
  if (!message) return element;
  lua_pushstring(L, message);
  LuaErrorBox(L);
  luaL_argerror(L, n, message);
  return nullptr;
}

int IsValid(lua_State* L) {
  lua_pushboolean(L, iupluaTestIhandle(L, 1) != nullptr);
  return 1;
}

int CompareIhandle(lua_State* L) {
  Ihandle* a = iupluaTestIhandle(L, 1);
  Ihandle* b = iupluaTestIhandle(L, 2);
  lua_pushboolean(L, a && a == b);
  return 1;
}

// The object is the last argument; a nil object stores "0". A reference
// stored earlier is left as it is: its number may have been copied.
int SetTable(lua_State* L) {
  Ihandle* element = iupluaCheckIhandle(L, 1);
  lua_pushvalue(L, lua_gettop(L));
  const int reference = luaL_ref(L, LUA_REGISTRYINDEX);
  IupSetfAttribute(element, "iuplua_object_table", "%d", reference + 1);
  return 0;
}

int GetTable(lua_State* L) {
  iupluaPushObject(L, iupluaCheckIhandle(L, 1));
  return 1;
}

int GetFromC(lua_State* L) {
  const int last = lua_gettop(L);
  if (last > 0 && lua_istable(L, last)) {
    lua_rawgeti(L, last, 1);
    const int type = lua_type(L, -1);
    if (type == LUA_TSTRING || type == LUA_TNUMBER) {
      iupluaPushIhandle(L, IupGetHandle(lua_tostring(L, -1)));
      return 1;
    }
  }
  return luaL_error(L, "IupGetFromC: wrong arguments to function");
}

}  // namespace

Ihandle* iupluaTestIhandle(lua_State* L, int index) {
  Ihandle* element = nullptr;
  HandleElement(L, index, &element);
  return element;
}

Ihandle* iupluaCheckIhandle(lua_State* L, int n) { return CheckAt(L, n, n); }

void iupluaPushIhandle(lua_State* L, Ihandle* element) {
  if (!element) {
    lua_pushnil(L);
    return;
  }
  const uint64_t serial = ElementRef(element).Serial();
  void* block = lua_newuserdata(L, kHandleSize);
  std::memcpy(block, &serial, kHandleSize);
  lua_getfield(L, LUA_REGISTRYINDEX, kIupHandleClass);
  if (lua_istable(L, -1))
    lua_setmetatable(L, -2);
  else
    lua_pop(L, 1);
}

std::vector<Ihandle*> iupluaCheckIhandleArray(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  const int count = static_cast<int>(lua_objlen(L, 1));
  std::vector<Ihandle*> elements;
  elements.reserve(static_cast<size_t>(count) + 1);
  for (int i = 1; i <= count; ++i) {
    lua_rawgeti(L, 1, i);
    elements.push_back(CheckAt(L, lua_gettop(L), 1));
    lua_pop(L, 1);
  }
  elements.push_back(nullptr);
  return elements;
}

const luaL_Reg kIupluaCoreFunctions[] = {
    {"IsValid", IsValid},
    {"iupluaCompareIhandle", CompareIhandle},
    {"iupGetTable", GetTable},
    {"iupSetTable", SetTable},
    {"iupluaNewClass", iupluaNewClass},
    {"iupluaSetClass", iupluaSetClass},
    {"iupluaSetMethod", iupluaSetMethod},
    {"iupluaClass", iupluaClass},
    {"GetFromC", GetFromC},
    {"SetIdle", iupluaSetIdle},
    {"RetrievePassword", iupluaRetrievePassword},
    {nullptr, nullptr},
};
