// The element creators of the table iup and the opens that register them:
// each open registers its creator in iup, the kind's callback handlers in
// the toolkit's function registry and runs the kind's script.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "gk/gamelog.h"
#include "iup/ipredefined.h"
#include "iup/iup.h"
#include "iuplua5/iuplua.h"
#include "iuplua5/iupluacallbacks.h"
#include "iuplua5/iupluaopen.h"
#include "lua/base/luaload.h"
#include "lua/base/luamainthread.h"
#include "lua/base/luanumbers.h"

namespace {

// The largest image a script may make: w x h bytes are allocated at once.
constexpr uint64_t kMaxImagePixels = 4096u * 4096u;
// The most entries a list dialog call copies; the dialog shows fewer.
constexpr int kMaxListDialogEntries = 1 << 16;

// An optional string argument: given when present and not nil.
const char* OptString(lua_State* L, int n) { return lua_isnoneornil(L, n) ? nullptr : luaL_checkstring(L, n); }

// Wraps iupluaPushMade so that a creator can end in one return: the count it hands back is the 1
// value, handle or nil, that Lua receives.
int Made(lua_State* L, Ihandle* element) { return iupluaPushMade(L, element); }

// A new element of the type with the checked child at argument n; nil when
// the child cannot join it.
int WithChild(lua_State* L, const char* type, int n) {
  // The check raises on a bad handle, so it comes before the new element exists; nothing is then
  // left half built.
  Ihandle* child = iupluaCheckIhandle(L, n);
  // A child that already sits in another element is not moved: the script gets nil, no error is
  // raised, and the child keeps its place.
  if (child->parent) return Made(L, nullptr);
  Ihandle* element = IupCreatev(type, nullptr);
  if (element && !IupAppend(element, child)) {
    // The fresh element has no other owner at this point, so it is destroyed when the child is
    // refused, and Made turns the null into nil.
    IupDestroy(element);
    element = nullptr;
  }
  return Made(L, element);
}

int Alarm(lua_State* L) {
  const char* title = luaL_checkstring(L, 1);
  const char* message = luaL_checkstring(L, 2);
  const char* b1 = OptString(L, 3);
  const char* b2 = OptString(L, 4);
  const char* b3 = OptString(L, 5);
  lua_pushinteger(L, IupAlarm(title, message, b1, b2, b3));
  return 1;
}

int Button(lua_State* L) {
  // Read in a statement of its own because C++ leaves the evaluation order of call arguments open;
  // when both arguments are bad, the error names argument 1. Item and Toggle do the same.
  const char* title = OptString(L, 1);
  return Made(L, IupButton(title, OptString(L, 2)));
}

int Canvas(lua_State* L) { return Made(L, IupCanvas(nullptr)); }

int Dialog(lua_State* L) {
  Ihandle* child = iupluaCheckIhandle(L, 1);
  // As in WithChild, a child with a parent gives nil instead of an error; Submenu treats its menu
  // the same way.
  return Made(L, child->parent ? nullptr : IupDialog(child));
}

int Fill(lua_State* L) { return Made(L, IupCreatev("fill", nullptr)); }
int Frame(lua_State* L) { return WithChild(L, "frame", 1); }
int FileDlg(lua_State* L) { return Made(L, IupCreatev("filedlg", nullptr)); }
int Hbox(lua_State* L) { return Made(L, IupHboxv(nullptr)); }

int Item(lua_State* L) {
  const char* title = OptString(L, 1);
  return Made(L, IupItem(title, OptString(L, 2)));
}

// The byte of one pixel: a number or numeric text, truncated; anything else
// (a missing entry too) 0.
uint8_t PixelAt(lua_State* L, int row, int column) {
  lua_rawgeti(L, row, column);
  const double value = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : 0.0;
  lua_pop(L, 1);
  // Only the low eight bits are kept, so values outside 0 to 255 wrap: 300 becomes 44 and -1
  // becomes 255.
  return static_cast<uint8_t>(static_cast<uint32_t>(ClampToInt32(value)) & 0xFFu);
}

// Argument 1 is a table of rows, each a table of pixel values; optional argument 2 lists values
// stored under the attribute names "1", "2" and so on. The first row alone sets the width: longer
// rows are cut to it and shorter ones are filled with 0.
int Image(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  const size_t height = lua_objlen(L, 1);
  size_t width = 0;
  lua_rawgeti(L, 1, 1);
  if (lua_istable(L, -1)) width = lua_objlen(L, -1);
  lua_pop(L, 1);
  // Dividing instead of multiplying keeps the test free of overflow, and testing height first
  // avoids a division by zero. With 4096 rows a width of 4096 passes and 4097 is refused.
  if (height && width > kMaxImagePixels / height) {
    LogPrintf(g_game_log, "iup.Image: %zux%zu pixels are too many\n", width, height);
    lua_pushnil(L);
    return 1;
  }
  std::vector<unsigned char> pixels(width * height, 0);
  for (size_t i = 0; i < height; ++i) {
    // Lua counts from 1 and the buffer from 0, row after row: in an image 5 wide, t[2][3] lands at
    // 1 * 5 + 2 = 7.
    lua_rawgeti(L, 1, static_cast<int>(i + 1));
    // A row that is no table is skipped and keeps the zeroes the buffer was filled with.
    if (lua_istable(L, -1)) {
      const int row = lua_gettop(L);
      for (size_t j = 0; j < width; ++j) pixels[i * width + j] = PixelAt(L, row, static_cast<int>(j + 1));
    }
    lua_pop(L, 1);
  }
  Ihandle* image = IupImage(static_cast<uint32_t>(width), static_cast<uint32_t>(height), pixels.data());
  if (image && !lua_isnoneornil(L, 2)) {
    luaL_checktype(L, 2, LUA_TTABLE);
    const int count = static_cast<int>(lua_objlen(L, 2));
    for (int j = 1; j <= count; ++j) {
      char name[16];
      std::snprintf(name, sizeof name, "%d", j);
      lua_rawgeti(L, 2, j);
      const int type = lua_type(L, -1);
      // The type is tested first because lua_tostring gives null for other types. The text is
      // stored as a copy, since the Lua string may be collected once it is popped.
      if (type == LUA_TSTRING || type == LUA_TNUMBER)
        IupStoreAttribute(image, name, lua_tostring(L, -1));
      else
        IupSetAttribute(image, name, nullptr);
      lua_pop(L, 1);
    }
  }
  return Made(L, image);
}

int Label(lua_State* L) { return Made(L, IupLabel(OptString(L, 1))); }
int List(lua_State* L) { return Made(L, IupList(nullptr)); }

// The entries of the table at argument n, 1 to count: missing entries give
// the fallback.
template <typename Read>
void ReadEntries(lua_State* L, int n, int count, Read read) {
  // An argument that is no table reads as a list of nils, so an optional table needs no separate
  // path in the caller.
  const bool table = lua_istable(L, n);
  for (int i = 1; i <= count; ++i) {
    if (table)
      lua_rawgeti(L, n, i);
    else
      lua_pushnil(L);
    // The reader gets the zero-based index and the absolute stack position of the entry. It must
    // leave the stack as it found it, because the pop below removes whatever is on top.
    read(i - 1, lua_gettop(L));
    lua_pop(L, 1);
  }
}

// Arguments 1 to 3 are type, title and entry count, 4 the table of texts, 5 to 7 numbers passed on
// to the dialog, and 8 an optional table of marks. The count, not the length of either table,
// decides how many entries are read.
int ListDialog(lua_State* L) {
  const int type = ClampToInt32(luaL_checknumber(L, 1));
  const int size = ClampToInt32(luaL_checknumber(L, 3));
  if (size < 0 || size > kMaxListDialogEntries) {
    LogPrintf(g_game_log, "iup.ListDialog: %d entries are not a list\n", size);
    lua_pushnil(L);
    return 1;
  }
  luaL_checktype(L, 4, LUA_TTABLE);
  // Both vectors get their full size at once: items points into the strings of texts, and growing
  // texts later would leave those pointers dangling. An entry that is neither string nor number
  // stays null in items.
  std::vector<std::string> texts(static_cast<size_t>(size));
  std::vector<const char*> items(static_cast<size_t>(size), nullptr);
  ReadEntries(L, 4, size, [&](int i, int at) {
    const int kind = lua_type(L, at);
    if (kind != LUA_TSTRING && kind != LUA_TNUMBER) return;
    texts[static_cast<size_t>(i)] = lua_tostring(L, at);
    items[static_cast<size_t>(i)] = texts[static_cast<size_t>(i)].c_str();
  });
  std::vector<int> marks(static_cast<size_t>(size), 0);
  const bool haveMarks = lua_istable(L, 8);
  ReadEntries(L, 8, size, [&](int i, int at) { marks[static_cast<size_t>(i)] = LenientInt32(L, at); });
  const int a7 = ClampToInt32(luaL_checknumber(L, 7));
  const int a6 = ClampToInt32(luaL_checknumber(L, 6));
  const int a5 = ClampToInt32(luaL_checknumber(L, 5));
  const char* title = luaL_checkstring(L, 2);
  // The marks go in as the starting state and are read again after the call, so the array must
  // hold exactly size entries.
  const int result = IupListDialog(type, title, size, items.data(), a5, a6, a7, marks.data());
  if (type != 2) {
    lua_pushinteger(L, result);
    return 1;
  }
  // For type 2 the marks are written back into the script's own table, entries 1 to size,
  // overwriting what was there.
  if (haveMarks)
    for (int i = 1; i <= size; ++i) {
      lua_pushinteger(L, marks[static_cast<size_t>(i - 1)]);
      lua_rawseti(L, 8, i);
    }
  // Answers a copy of the last argument, which is the marks table when the script passes exactly
  // eight.
  lua_pushvalue(L, lua_gettop(L));
  return 1;
}

int Menu(lua_State* L) { return Made(L, IupMenuv(nullptr)); }
int MultiLine(lua_State* L) { return Made(L, IupMultiLine(nullptr)); }
int Radio(lua_State* L) { return WithChild(L, "radio", 1); }
int Separator(lua_State* L) { return Made(L, IupCreatev("separator", nullptr)); }

int Submenu(lua_State* L) {
  const char* title = OptString(L, 1);
  Ihandle* menu = iupluaCheckIhandle(L, 2);
  return Made(L, menu->parent ? nullptr : IupSubmenu(title, menu));
}

int Text(lua_State* L) { return Made(L, IupText(OptString(L, 1))); }

int Toggle(lua_State* L) {
  const char* title = OptString(L, 1);
  return Made(L, IupToggle(title, OptString(L, 2)));
}

int Vbox(lua_State* L) { return Made(L, IupVboxv(nullptr)); }
int Zbox(lua_State* L) { return Made(L, IupZboxv(nullptr)); }
int Timer(lua_State* L) { return Made(L, IupCreatev("timer", nullptr)); }
int Navmap(lua_State* L) { return Made(L, IupCreatev("navmap", nullptr)); }
int Tree(lua_State* L) { return Made(L, IupCreatev("tree", nullptr)); }

// In the order the binding's open runs them.
constexpr IupluaKind kStandardKinds[] = {
    {"Alarm", Alarm, nullptr, "alarm"},
    {"Button", Button, "button", "button"},
    {"Canvas", Canvas, "canvas", "canvas"},
    {"Dialog", Dialog, "dialog", "dialog"},
    {"Fill", Fill, nullptr, "fill"},
    {"Frame", Frame, "frame", "frame"},
    {"FileDlg", FileDlg, nullptr, "filedlg"},
    {"Hbox", Hbox, nullptr, "hbox"},
    {"Item", Item, "item", "item"},
    {"Image", Image, nullptr, "image"},
    {"Label", Label, "label", "label"},
    {"List", List, "list", "list"},
    {"ListDialog", ListDialog, nullptr, "listdialog"},
    {"Menu", Menu, "menu", "menu"},
    {"MultiLine", MultiLine, "multiline", "multiline"},
    {"Radio", Radio, "radio", "radio"},
    {"Separator", Separator, nullptr, "separator"},
    {"Submenu", Submenu, "submenu", "submenu"},
    {"Text", Text, "text", "text"},
    {"Toggle", Toggle, "toggle", "toggle"},
    {"Vbox", Vbox, nullptr, "vbox"},
    {"Zbox", Zbox, nullptr, "zbox"},
    {"Timer", Timer, "timer", "timer"},
};

constexpr IupluaKind kNavmapKind = {"Navmap", Navmap, "navmap", "navmap"};
constexpr IupluaKind kTreeKind = {"Tree", Tree, "tree", "tree"};

// LoadNavmap and SetNavmapPath.
void NavmapExtras(lua_State* L) { iupluaRegisterFunctions(L, kIupluaNavmapFunctions); }

}  // namespace

// An element made inside a coroutine still calls back on the main thread:
// the coroutine may be suspended or collected when its callbacks come.
int iupluaPushMade(lua_State* L, Ihandle* element) {
  // Set by pointer, not with IupStoreAttribute: the value is a Lua state in disguise, and copying
  // it as text would read the state's memory as a string.
  if (element) IupSetAttribute(element, "lua5_state_context", reinterpret_cast<const char*>(LuaMainThread(L)));
  iupluaPushIhandle(L, element);
  return 1;
}

// Registers one kind while iup stands in as the globals table, so the creator, the extras and the
// globals the script sets all land in iup. The steps between iupluaChangeEnv and iupluaRestoreEnv
// must not raise, or the swapped globals would stay in place.
void iupluaOpenKind(lua_State* L, const IupluaKind& kind, void (*extras)(lua_State*)) {
  iupluaChangeEnv(L);
  // iupluaChangeEnv leaves the former globals on top; this index is how they are found again at
  // the end.
  const int saved = lua_gettop(L);
  iupluaNoteFunction(kind.name);
  iupluaPushFunction(L, kind.creator);
  lua_setfield(L, LUA_GLOBALSINDEX, kind.name);
  // Kinds with a null prefix, such as Fill or Hbox, register no callback handlers here.
  if (kind.prefix) iupluaRegisterHandlers(kind.prefix);
  if (extras) {
    // The extras register into the table on top: the globals, iup now.
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    extras(L);
    // Drops the table and anything the extras left, but keeps the saved globals at the index.
    lua_settop(L, saved);
  }
  const std::string script = std::string("lua/iup/") + kind.script + ".lua";
  // The script runs last, when the creator and extras it may use are already in iup. Its results
  // or error message stay on the stack until the restore below clears them.
  if (LuaLoadFile(L, script.c_str()) == 0) lua_pcall(L, 0, LUA_MULTRET, 0);
  iupluaRestoreEnv(L, saved);
}

void iupluaOpenStandardElements(lua_State* L) {
  for (const IupluaKind& kind : kStandardKinds) iupluaOpenKind(L, kind);
}

void iupluaTreeOpen(lua_State* L) { iupluaOpenKind(L, kTreeKind, iupluaTreeExtras); }
void iupluaNavmapOpen(lua_State* L) { iupluaOpenKind(L, kNavmapKind, NavmapExtras); }
