#include "lua/clientqueries.h"

#include <array>
#include <string>

#include "gk/colorconv.h"
#include "gk/gamelog.h"
#include "lua/base/luaargs.h"
#include "lua/base/luanumbers.h"
#include "lua/base/luapcall.h"
#include "lua/inventoryitem.h"
#include "objects/clientqueryhooks.h"

namespace {

// Puts the stack back to its height at construction, also when a script
// error unwinds through the wrapper.
class StackRestore {
 public:
  explicit StackRestore(lua_State* L) : m_L(L), m_top(lua_gettop(L)) {}
  ~StackRestore() { lua_settop(m_L, m_top); }
  StackRestore(const StackRestore&) = delete;
  StackRestore& operator=(const StackRestore&) = delete;

 private:
  lua_State* m_L;
  int m_top;
};

// Pushes the global when it is a function; false (and nothing pushed) else.
bool PushScriptFunction(lua_State* L, const char* name) {
  lua_getglobal(L, name);
  if (lua_isfunction(L, -1)) return true;
  lua_pop(L, 1);
  return false;
}

void PushNumbers(lua_State* L, std::initializer_list<lua_Number> values) {
  for (lua_Number v : values) lua_pushnumber(L, v);
}

// Takes the item of the answer at 1 into the handle at 2; an answer that is
// no item raises the argument error.
int TakeItemAnswer(lua_State* L) {
  auto* item = static_cast<GKHandle<InventoryItem>*>(lua_touserdata(L, 2));
  *item = CheckInventoryItem(L, 1)->m_item;
  return 0;
}

// Calls the item function with the arguments and reads its one answer. An
// answer of the wrong type is the script's fatal error like any other: it is
// checked under a protected call, since an error outside one would end the
// process at once.
GKHandle<InventoryItem> CallItemFunction(const char* name, std::initializer_list<lua_Number> arguments) {
  lua_State* L = LuaState;
  if (!L) return {};
  StackRestore restore(L);
  if (!lua_checkstack(L, LUA_MINSTACK) || !PushScriptFunction(L, name)) return {};
  PushNumbers(L, arguments);
  if (LuaPCall(L, static_cast<int>(arguments.size()), 1, true) != 0) return {};
  if (lua_isnil(L, -1)) return {};
  GKHandle<InventoryItem> item;
  lua_pushcfunction(L, TakeItemAnswer);
  lua_insert(L, -2);
  lua_pushlightuserdata(L, &item);
  if (LuaPCall(L, 2, 0, true) != 0) return {};
  return item;
}

void CallTouchFunction(const char* name, int32_t regionId, float x, float y) {
  lua_State* L = LuaState;
  if (!L) return;
  StackRestore restore(L);
  if (!lua_checkstack(L, LUA_MINSTACK) || !PushScriptFunction(L, name)) return;
  PushNumbers(L, {static_cast<lua_Number>(regionId), x, y});
  LuaPCall(L, 3, 0, true);
}

// Calls a non-fatal query; true when it ran, leaving `results` values.
bool CallQuery(lua_State* L, const char* name, std::initializer_list<lua_Number> arguments, int results) {
  if (!lua_checkstack(L, LUA_MINSTACK) || !PushScriptFunction(L, name)) return false;
  PushNumbers(L, arguments);
  return LuaPCall(L, static_cast<int>(arguments.size()), results, false) == 0;
}

bool CallPredicate(const char* name, std::initializer_list<lua_Number> arguments) {
  lua_State* L = LuaState;
  if (!L) return false;
  StackRestore restore(L);
  return CallQuery(L, name, arguments, 1) && lua_toboolean(L, -1);
}

// ---- ship skins and palette: read once, kept for the whole run ----

constexpr int kTableSize = 256;

struct SkinNames {
  bool read = false;
  std::array<std::string, kTableSize> names;
};
SkinNames g_skins;

struct ShipPalette {
  bool read = false;
  int count = 0;
  std::array<Float4, kTableSize> colours{};
};
ShipPalette g_palette;

void ReadSkinNames(lua_State* L) {
  StackRestore restore(L);
  if (!lua_checkstack(L, LUA_MINSTACK)) return;
  lua_getglobal(L, "ShipSkins");
  if (!lua_istable(L, -1)) return;
  for (int i = 1; i < kTableSize; ++i) {
    lua_rawgeti(L, -1, i);
    const int type = lua_type(L, -1);
    if (type == LUA_TSTRING || type == LUA_TNUMBER) {
      size_t length = 0;
      const char* text = lua_tolstring(L, -1, &length);
      g_skins.names[i].assign(text, length);
    }
    lua_pop(L, 1);
  }
}

// Appends the entries of ShipPalette one by one, so an entry that is not a
// gvector ends the palette with the ones before it kept.
int AppendPaletteEntries(lua_State* L) {
  lua_getglobal(L, "ShipPalette");
  if (!lua_istable(L, -1)) return 0;
  const int length = static_cast<int>(lua_objlen(L, -1));
  for (int i = 1; i <= length && g_palette.count < kTableSize; ++i) {
    lua_pushinteger(L, i);
    lua_gettable(L, -2);
    const Float3* v = CheckGVector(L, -1);
    Float4 colour{v->x, v->y, v->z, 1.0f};
    if (LinearLighting()) SRGBToLinear(colour.x, colour.y, colour.z, colour.x, colour.y, colour.z);
    g_palette.colours[g_palette.count++] = colour;
    lua_pop(L, 1);
  }
  return 0;
}

void ReadPalette(lua_State* L) {
  StackRestore restore(L);
  g_palette.count = 0;
  if (!lua_checkstack(L, LUA_MINSTACK)) return;
  if (RunLuaScript("lua/dat/shippalette.lua") != 0) return;
  if (lua_cpcall(L, AppendPaletteEntries, nullptr) != 0) {
    const char* text = lua_tostring(L, -1);
    LogPrintf(g_game_log, "ShipPalette: %s; the palette ends after %d colours\n", text ? text : "error",
              g_palette.count);
  }
}

}  // namespace

GKHandle<InventoryItem> CallFindInventoryItem(int32_t itemId) {
  return CallItemFunction("FindInventoryItem", {static_cast<lua_Number>(itemId)});
}

GKHandle<InventoryItem> CallGetFirstInventoryItem(int32_t id) {
  if (id == 0) return CallItemFunction("GetFirstInventoryItem", {});
  return CallItemFunction("GetFirstInventoryItem", {static_cast<lua_Number>(id)});
}

GKHandle<InventoryItem> CallGetNextInventoryItem() { return CallItemFunction("GetNextInventoryItem", {}); }

void CallOnTouchPress(int32_t regionId, float x, float y) { CallTouchFunction("OnTouchPress", regionId, x, y); }

void CallOnTouchRelease(int32_t regionId, float x, float y) { CallTouchFunction("OnTouchRelease", regionId, x, y); }

bool CallIsInMyGroup(uint16_t owner) { return CallPredicate("IsInMyGroup", {static_cast<lua_Number>(owner)}); }

bool CallIsCharInMyGroup(int32_t charId) { return CallPredicate("IsCharInMyGroup", {static_cast<lua_Number>(charId)}); }

bool CallIsTeammate(uint16_t owner, uint16_t otherOwner) {
  return CallPredicate("IsTeammate", {static_cast<lua_Number>(owner), static_cast<lua_Number>(otherOwner)});
}

bool CallIsCharTeammate(int32_t charId, uint16_t owner) {
  return CallPredicate("IsCharTeammate", {static_cast<lua_Number>(charId), static_cast<lua_Number>(owner)});
}

int32_t CallGetFriendlyStatus(uint16_t owner) {
  lua_State* L = LuaState;
  if (!L) return 0;
  StackRestore restore(L);
  if (!CallQuery(L, "GetFriendlyStatus", {static_cast<lua_Number>(owner)}, 3) || lua_isnil(L, -3)) return 0;
  return ClampToInt32(lua_tonumber(L, -3));
}

const char* GetShipSkinName(uint32_t index) {
  if (!g_skins.read && LuaState) {
    g_skins.read = true;
    ReadSkinNames(LuaState);
  }
  const std::string& name = g_skins.names[index & 0xFF];
  return name.empty() || (index & 0xFF) == 0 ? nullptr : name.c_str();
}

const Float4* GetShipPaletteColor(uint32_t index) {
  if (!g_palette.read && LuaState) {
    g_palette.read = true;
    ReadPalette(LuaState);
  }
  if (g_palette.count == 0) {
    g_palette.colours[0] = Float4{1, 1, 1, 1};
    g_palette.count = 1;
  }
  uint32_t i = index & 0xFF;
  if (i >= static_cast<uint32_t>(g_palette.count)) i %= static_cast<uint32_t>(g_palette.count);
  return &g_palette.colours[i];
}

void RegisterClientQueryHooks() {
  static const ClientQueryHooks kScriptAnswers = {
      CallFindInventoryItem, CallGetFirstInventoryItem, CallGetNextInventoryItem, CallIsInMyGroup,
      CallIsTeammate,        GetShipSkinName,           GetShipPaletteColor,
  };
  SetClientQueryHooks(&kScriptAnswers);
}

void ForgetShipTables() {
  g_skins = SkinNames{};
  g_palette = ShipPalette{};
}
