// The tree's and the matrix's functions of the table iup, and the image
// loader and saver: Lua values attached to tree nodes (kept alive by
// registry references, found again through iup.IUPTREEREFTABLE), matrix
// cells and per-cell attributes, and placeholder images.
#include <cstdint>
#include <cstring>

#include "iup/icpi.h"
#include "iup/iup.h"
#include "iuplua5/iupcontrols.h"
#include "iuplua5/iuplua.h"
#include "iuplua5/iupluacallbacks.h"
#include "iuplua5/iupluaopen.h"
#include "lua/base/luanumbers.h"

namespace {

// Node ids, lines and columns: Lua integers, clamped to 32 bits.
int IndexArg(lua_State* L, int n) { return ClampToInt32(static_cast<double>(luaL_checknumber(L, n))); }

// A user id as the tree keeps it: the registry reference + 1; 0 for none.
void* UserIdOf(int reference) { return reinterpret_cast<void*>(static_cast<intptr_t>(reference) + 1); }

// The registry reference a user id stands for, 0 for none. Only ids this
// binding could have made (a reference of 1 or more) count.
int ReferenceOf(void* userid) {
  const auto value = reinterpret_cast<intptr_t>(userid);
  return value >= 2 && value <= INT32_MAX ? static_cast<int>(value - 1) : 0;
}

// Pushes iup.IUPTREEREFTABLE and answers true when it is a table; pushes
// nothing otherwise.
bool PushRefTable(lua_State* L) {
  if (!iupluaPushIup(L)) return false;
  lua_pushliteral(L, "IUPTREEREFTABLE");
  lua_rawget(L, -2);
  lua_remove(L, -2);
  if (lua_istable(L, -1)) return true;
  lua_pop(L, 1);
  return false;
}

// Whether the value at the index can be a table key (not nil, not NaN).
bool IsKey(lua_State* L, int index) {
  if (lua_isnil(L, index)) return false;
  if (lua_type(L, index) != LUA_TNUMBER) return true;
  const lua_Number n = lua_tonumber(L, index);
  return n == n;
}

// The user id that the reference table holds for the value at the index, 0
// when none (a missing or non-numeric entry, or no table). A nil or NaN
// value is no key and has none.
intptr_t RefTableEntry(lua_State* L, int index) {
  if (!IsKey(L, index) || !PushRefTable(L)) return 0;
  lua_pushvalue(L, index);
  lua_rawget(L, -2);
  const double v = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : 0.0;
  lua_pop(L, 2);
  return ClampToInt32(v);
}

// iup.IUPTREEREFTABLE[value at index] = entry (nil when entry is 0).
void SetRefTableEntry(lua_State* L, int index, intptr_t entry) {
  if (!IsKey(L, index) || !PushRefTable(L)) return;
  lua_pushvalue(L, index);
  if (entry)
    lua_pushnumber(L, static_cast<lua_Number>(entry));
  else
    lua_pushnil(L);
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

int TreeSetUserId(lua_State* L) {
  Ihandle* tree = iupluaCheckIhandle(L, 1);
  const int id = IndexArg(L, 2);
  if (!lua_isnoneornil(L, 3)) {
    lua_pushvalue(L, 3);
    const int reference = luaL_ref(L, LUA_REGISTRYINDEX);
    IupTreeSetUserId(tree, id, UserIdOf(reference));
    if (IupTreeGetUserId(tree, id) != UserIdOf(reference)) {
      // Not a tree, or no node of that id: nothing holds the value.
      luaL_unref(L, LUA_REGISTRYINDEX, reference);
      return 0;
    }
    SetRefTableEntry(L, 3, reference + 1);
    return 0;
  }
  const int reference = ReferenceOf(IupTreeGetUserId(tree, id));
  if (reference == 0) return 0;
  lua_rawgeti(L, LUA_REGISTRYINDEX, reference);
  const int value = lua_gettop(L);
  // Only a reference this binding took for the value is released: a user
  // pointer set from C, or a slot reused since, is left alone.
  if (!lua_isnil(L, value) && RefTableEntry(L, value) == reference + 1) {
    SetRefTableEntry(L, value, 0);
    luaL_unref(L, LUA_REGISTRYINDEX, reference);
  }
  lua_pop(L, 1);
  IupTreeSetUserId(tree, id, nullptr);
  return 0;
}

int TreeGetUserId(lua_State* L) {
  Ihandle* tree = iupluaCheckIhandle(L, 1);
  const int reference = ReferenceOf(IupTreeGetUserId(tree, IndexArg(L, 2)));
  if (reference == 0)
    lua_pushnil(L);
  else
    lua_rawgeti(L, LUA_REGISTRYINDEX, reference);
  return 1;
}

int TreeGetId(lua_State* L) {
  Ihandle* tree = iupluaCheckIhandle(L, 1);
  lua_settop(L, 2);
  const intptr_t entry = RefTableEntry(L, 2);
  const int id = entry > 0 ? IupTreeGetId(tree, reinterpret_cast<void*>(entry)) : -1;
  if (id < 0)
    lua_pushnil(L);
  else
    lua_pushinteger(L, id);
  return 1;
}

int TreeGetAttribute(lua_State* L) {
  Ihandle* tree = iupluaCheckIhandle(L, 1);
  const char* name = luaL_checkstring(L, 2);
  lua_pushstring(L, IupTreeGetAttribute(tree, name, IndexArg(L, 3)));
  return 1;
}

// Both copy the value: the Lua string does not outlive the call.
int TreeStoreAttribute(lua_State* L) {
  Ihandle* tree = iupluaCheckIhandle(L, 1);
  const char* name = luaL_checkstring(L, 2);
  const int id = IndexArg(L, 3);
  IupTreeStoreAttribute(tree, name, id, luaL_optstring(L, 4, nullptr));
  return 0;
}

const luaL_Reg kTreeFunctions[] = {
    {"TreeSetUserId", TreeSetUserId},       {"TreeSetTableId", TreeSetUserId},
    {"TreeGetUserId", TreeGetUserId},       {"TreeGetTable", TreeGetUserId},
    {"TreeGetId", TreeGetId},               {"TreeGetTableId", TreeGetId},
    {"TreeGetAttribute", TreeGetAttribute}, {"TreeSetAttribute", TreeStoreAttribute},
    {"TreeStoreAttribute", TreeStoreAttribute}, {nullptr, nullptr},
};

// The matrix sets cell attributes through its class without keeping the
// value; on another element the value would be kept by pointer, so the
// cell functions act on matrices only.
Ihandle* CheckMatrix(lua_State* L) {
  Ihandle* e = iupluaCheckIhandle(L, 1);
  return e->iclass && e->iclass->name && std::strcmp(e->iclass->name, "matrix") == 0 ? e : nullptr;
}

int MatrixGetCell(lua_State* L) {
  Ihandle* matrix = CheckMatrix(L);
  const int line = IndexArg(L, 2);
  const int column = IndexArg(L, 3);
  lua_pushstring(L, matrix ? IupMatGetAttribute(matrix, "", line, column) : nullptr);
  return 1;
}

int MatrixSetCell(lua_State* L) {
  Ihandle* matrix = CheckMatrix(L);
  const int line = IndexArg(L, 2);
  const int column = IndexArg(L, 3);
  const char* text = luaL_optstring(L, 4, nullptr);
  if (matrix) IupMatSetAttribute(matrix, "", line, column, text);
  return 0;
}

int MatrixGetAttribute(lua_State* L) {
  Ihandle* matrix = CheckMatrix(L);
  const char* name = luaL_checkstring(L, 2);
  const int line = IndexArg(L, 3);
  const int column = IndexArg(L, 4);
  lua_pushstring(L, matrix ? IupMatGetAttribute(matrix, name, line, column) : nullptr);
  return 1;
}

int MatrixSetAttribute(lua_State* L) {
  Ihandle* matrix = CheckMatrix(L);
  const char* name = luaL_checkstring(L, 2);
  const int line = IndexArg(L, 3);
  const int column = IndexArg(L, 4);
  const char* value = luaL_optstring(L, 5, nullptr);
  if (matrix) IupMatSetAttribute(matrix, name, line, column, value);
  return 0;
}

const luaL_Reg kMatrixFunctions[] = {
    {"MatrixGetCell", MatrixGetCell},
    {"MatrixSetCell", MatrixSetCell},
    {"MatrixGetAttribute", MatrixGetAttribute},
    {"MatrixSetAttribute", MatrixSetAttribute},
    {nullptr, nullptr},
};

// No file is read: the scripts get a 1 x 1 image of the colour index 0.
int LoadImage(lua_State* L) {
  const int type = lua_type(L, lua_gettop(L));
  if (lua_gettop(L) == 0 || (type != LUA_TSTRING && type != LUA_TNUMBER)) {
    lua_pushnil(L);
    return 1;
  }
  const unsigned char pixel = 0;
  return iupluaPushMade(L, IupImage(1, 1, &pixel));
}

// Nothing is written.
int SaveImage(lua_State* L) {
  iupluaCheckIhandle(L, 1);
  luaL_checkstring(L, 2);
  luaL_checkstring(L, 3);
  lua_pushinteger(L, 0);
  return 1;
}

const luaL_Reg kImageFunctions[] = {{"LoadImage", LoadImage}, {"SaveImage", SaveImage}, {nullptr, nullptr}};

}  // namespace

void iupluaTreeExtras(lua_State* L) {
  static constexpr char kChunk[] = "IUPTREEREFTABLE={}";
  iupluaReportStatus(L, luaL_loadbuffer(L, kChunk, sizeof kChunk - 1, ""));
  iupluaRegisterFunctions(L, kTreeFunctions);
}

void iupluaMatrixExtras(lua_State* L) {
  iupluaRegisterFunctions(L, kMatrixFunctions);
  for (const char* name : {"matrix_bgcolor_cb", "matrix_fgcolor_cb"}) IupSetFunction(name, iupluaFindHandler(name));
}

void iupluaImageIOOpen(lua_State* L) {
  iupluaChangeEnv(L);
  const int saved = lua_gettop(L);
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  iupluaRegisterFunctions(L, kImageFunctions);
  iupluaRestoreEnv(L, saved);
}
