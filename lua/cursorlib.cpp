/*
 * Lua-callable functions that turn stack arguments into calls on the global mouse cursor. The
 * setters return no values to the script, and arguments of the wrong type or count are mostly
 * ignored without raising an error. The head mouse pair works on its own global mode and does not
 * look at the cursor.
 */
#include "lua/cursorlib.h"

#include "gk/widgets/gmouse.h"
#include "gk/widgets/virtualscreen.h"
#include "lua/base/luanumbers.h"

namespace {

// The index of argument 1 when it is a number (or numeric string).
bool IndexArgument(lua_State* L, int32_t& index) {
  if (!lua_isnumber(L, 1)) return false;
  index = LenientInt32(L, 1);
  return true;
}

}  // namespace

int LuaSetMouseCursor(lua_State* L) {
  GMouse* cursor = g_mouse_cursor;
  if (!cursor) return 0;
  // The switch tests the actual type, so the string "3" is taken as an image name, while the
  // number 3 selects index 3.
  switch (lua_type(L, 1)) {
    case LUA_TSTRING:
      // A name that does not load keeps the current image.
      cursor->SetCustomImage(lua_tostring(L, 1));
      break;
    case LUA_TNUMBER:
      if (const int32_t index = LenientInt32(L, 1); index >= 0) cursor->SelectCursor(index);
      break;
    default:
      break;
  }
  return 0;
}

int LuaSetMouseCursorIndexImage(lua_State* L) {
  int32_t index = 0;
  if (!g_mouse_cursor || !IndexArgument(L, index) || index < 0) return 0;
  // lua_isstring also accepts numbers, which lua_tostring converts; anything else passes a null
  // name.
  const char* name = lua_isstring(L, 2) ? lua_tostring(L, 2) : nullptr;
  SetCursorImage(index, name, LooseFloat(L, 3), LooseFloat(L, 4));
  return 0;
}

int LuaSetMouseCursorIndexColor(lua_State* L) {
  GMouse* cursor = g_mouse_cursor;
  int32_t index = 0;
  if (!cursor || !IndexArgument(L, index)) return 0;
  cursor->SetImageColor(index, LooseFloat(L, 2), LooseFloat(L, 3), LooseFloat(L, 4), LooseFloat(L, 5));
  return 0;
}

int LuaSetMouseHotspot(lua_State* L) {
  // Exactly two arguments are required, so a call with one or three changes nothing.
  if (g_mouse_cursor && lua_gettop(L) == 2) g_mouse_cursor->SetHotSpot(LooseFloat(L, 1), LooseFloat(L, 2));
  return 0;
}

int LuaSetMouseSize(lua_State* L) {
  if (g_mouse_cursor && lua_gettop(L) == 2) g_mouse_cursor->SetSize(LooseFloat(L, 1), LooseFloat(L, 2));
  return 0;
}

int LuaShowMouse(lua_State*) {
  if (g_mouse_cursor) g_mouse_cursor->SetVisible(true);
  return 0;
}

int LuaHideMouse(lua_State*) {
  if (g_mouse_cursor) g_mouse_cursor->SetVisible(false);
  return 0;
}

int LuaGetMousePosition(lua_State* L) {
  GMouse* cursor = g_mouse_cursor;
  if (!cursor) return 0;
  float x = 0, y = 0;
  cursor->GetPosition(&x, &y);
  const VirtualScreenSize screen = CurrentVirtualScreen();
  // Returned as fractions of the virtual screen: x = 480 on a width of 1920 gives 0.25.
  lua_pushnumber(L, x / static_cast<float>(screen.width));
  lua_pushnumber(L, y / static_cast<float>(screen.height));
  return 2;
}

int LuaEnableHeadMouseMode(lua_State* L) {
  // Lua truthiness applies: nil, false or no argument turns the mode off, but 0 turns it on.
  EnableHeadMouseMode(lua_toboolean(L, 1) != 0);
  return 0;
}

int LuaIsHeadMouseModeEnabled(lua_State* L) {
  lua_pushboolean(L, g_head_mouse_mode != 0);
  return 1;
}
