// The functions of the table iup over the element tree, names, attributes,
// global attributes and the language.
#include <cstring>

#include "gk/gamelog.h"
#include "iup/iattrib.h"
#include "iup/iup.h"
#include "iup/iupluacall.h"
#include "iuplua5/iuplua.h"
#include "iuplua5/iupluaopen.h"

namespace {

// The binding's own copy of the language name, kept in the registry so that
// iup.GetLanguage answers "" until a script sets one, whatever the toolkit
// falls back to for its dialogs.
constexpr const char* kLanguageKey = "iuplua language";

int PushString(lua_State* L, const char* text) {
  if (text)
    lua_pushstring(L, text);
  else
    lua_pushnil(L);
  return 1;
}

int Push(lua_State* L, Ihandle* element) {
  iupluaPushIhandle(L, element);
  return 1;
}

int Append(lua_State* L) {
  Ihandle* parent = iupluaCheckIhandle(L, 1);
  Ihandle* child = iupluaCheckIhandle(L, 2);
  if (child->parent) return Push(L, nullptr);
  return Push(L, IupAppend(parent, child));
}

int Destroy(lua_State* L) {
  if (Ihandle* element = iupluaTestIhandle(L, 1)) IupDestroy(element);
  return 0;
}

int Detach(lua_State* L) {
  if (Ihandle* element = iupluaTestIhandle(L, 1)) IupDetach(element);
  return 0;
}

int GetParent(lua_State* L) { return Push(L, IupGetParent(iupluaCheckIhandle(L, 1))); }
int GetBrother(lua_State* L) { return Push(L, iupluaCheckIhandle(L, 1)->brother); }
int GetDialog(lua_State* L) { return Push(L, IupGetDialog(iupluaCheckIhandle(L, 1))); }

int GetNextChild(lua_State* L) {
  Ihandle* parent = iupluaCheckIhandle(L, 1);
  return Push(L, IupGetNextChild(parent, iupluaTestIhandle(L, 2)));
}

int GetType(lua_State* L) { return PushString(L, IupGetType(iupluaCheckIhandle(L, 1))); }
int GetHandle(lua_State* L) { return Push(L, IupGetHandle(luaL_checkstring(L, 1))); }

int SetHandle(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  return Push(L, IupSetHandle(name, iupluaCheckIhandle(L, 2)));
}

int GetName(lua_State* L) { return PushString(L, IupGetName(iupluaCheckIhandle(L, 1))); }
int Load(lua_State* L) { return PushString(L, IupLoad(luaL_checkstring(L, 1))); }

// A userdata is stored as a pointer into Lua memory: the scripts hand over
// values the toolkit reads back as pointers. Only those names take one: any
// other attribute is read as a text, which a block of Lua memory is not (no
// end, and nothing keeps it alive), so the write is refused and the value
// stays as it was.
int SetAttribute(lua_State* L) {
  Ihandle* element = iupluaCheckIhandle(L, 1);
  const char* name = luaL_checkstring(L, 2);
  luaL_checkany(L, 3);
  if (iupluaIsReservedAttribute(name)) {
    iupluaRefuseBindingName("iup.SetAttribute", name);
    return 0;
  }
  switch (lua_type(L, 3)) {
    case LUA_TNIL:
      IupSetAttribute(element, name, nullptr);
      break;
    case LUA_TUSERDATA:
    case LUA_TLIGHTUSERDATA:
      if (!iupIsPointerAttribute(name)) {
        LogPrintf(g_game_log, "iup.SetAttribute: \"%s\" takes a text, not a %s; it keeps its value\n", name,
                  luaL_typename(L, 3));
        break;
      }
      IupSetAttribute(element, name, static_cast<const char*>(lua_touserdata(L, 3)));
      break;
    default:
      IupStoreAttribute(element, name, luaL_checkstring(L, 3));
  }
  return 0;
}

int GetAttribute(lua_State* L) {
  Ihandle* element = iupluaCheckIhandle(L, 1);
  const char* name = luaL_checkstring(L, 2);
  char* value = IupGetAttribute(element, name);
  if (value && iupIsPointerAttribute(name)) {
    lua_pushlightuserdata(L, value);
    return 1;
  }
  return PushString(L, value);
}

int GetAttributeData(lua_State* L) {
  Ihandle* element = iupluaCheckIhandle(L, 1);
  char* value = IupGetAttribute(element, luaL_checkstring(L, 2));
  if (value)
    lua_pushlightuserdata(L, value);
  else
    lua_pushnil(L);
  return 1;
}

int GetAttributes(lua_State* L) {
  const char* text = IupGetAttributes(iupluaCheckIhandle(L, 1));
  return PushString(L, text && *text ? text : nullptr);
}

int SetAttributes(lua_State* L) {
  Ihandle* element = iupluaCheckIhandle(L, 1);
  IupSetAttributes(element, luaL_checkstring(L, 2));
  lua_settop(L, 1);
  return 1;
}

int StoreGlobal(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  const char* value = luaL_checkstring(L, 2);
  if (iupluaIsBindingGlobal(name)) {
    iupluaRefuseBindingName("iup.SetGlobal", name);
    return 0;
  }
  IupStoreGlobal(name, value);
  return 0;
}

// The toolkit's state is a pointer, not a text: scripts read nil there.
int GetGlobal(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  return PushString(L, iupluaIsBindingGlobal(name) ? nullptr : IupGetGlobal(name));
}

int SetLanguage(lua_State* L) {
  luaL_checkstring(L, 1);
  lua_settop(L, 1);
  lua_pushvalue(L, 1);
  lua_setfield(L, LUA_REGISTRYINDEX, kLanguageKey);
  IupSetLanguage(lua_tostring(L, 1));
  return 0;
}

int GetLanguage(lua_State* L) {
  lua_getfield(L, LUA_REGISTRYINDEX, kLanguageKey);
  if (!lua_isstring(L, -1)) {
    lua_pop(L, 1);
    lua_pushliteral(L, "");
  }
  return 1;
}

}  // namespace

const luaL_Reg kIupluaElementFunctions[] = {
    {"Append", Append},
    {"Destroy", Destroy},
    {"Detach", Detach},
    {"GetAttribute", GetAttribute},
    {"GetAttributeData", GetAttributeData},
    {"GetAttributes", GetAttributes},
    {"GetDialog", GetDialog},
    {"GetType", GetType},
    {"GetGlobal", GetGlobal},
    {"GetHandle", GetHandle},
    {"GetLanguage", GetLanguage},
    {"GetName", GetName},
    {"Load", Load},
    {"SetAttribute", SetAttribute},
    {"SetAttributes", SetAttributes},
    {"GetParent", GetParent},
    {"GetNextChild", GetNextChild},
    {"GetBrother", GetBrother},
    {"SetGlobal", StoreGlobal},
    {"SetHandle", SetHandle},
    {"SetLanguage", SetLanguage},
    {"StoreAttribute", SetAttribute},
    {"StoreGlobal", StoreGlobal},
    {nullptr, nullptr},
};
