// The callback handlers. Each row of the table is one handler: the short
// name it hands to iup.callbackhandler, the kinds of the values it passes
// after the element, and the element kinds (name prefixes) it is registered
// for. The toolkit tags every value, so a handler reached through an
// attribute naming another kind's handler pushes nil for a value that is
// missing or of another kind instead of reading what is not there.
#include "iuplua5/iupluacallbacks.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "gk/gamelog.h"
#include "iup/iup.h"
#include "iup/kowalk.h"
#include "iuplua5/iuplua.h"
#include "lua/base/luanumbers.h"

namespace {

// Value kinds: 'n' a number (any numeric value), 's' a text (null: nil),
// 'e' an element (null: nil), 'r' a Lua registry reference (pushed as the
// registry's value); a row with colour set also takes four answer slots.
struct HandlerRow {
  const char* callback;
  const char* kinds;
  const char* const* prefixes;
  bool colour;
};

// The prefix lists, each ended by a null.
constexpr const char* kHelp[] = {"button", "canvas", "cbox",   "dialog", "item", "list",   "matrix", "menu",
                                 "multiline", "navmap", "radio", "submenu", "tabs", "text", "toggle", "tree",
                                 nullptr};
constexpr const char* kFocus[] = {"button", "canvas", "cbox",  "dialog", "item", "list",   "matrix",
                                  "multiline", "navmap", "radio", "tabs", "text", "toggle", "tree", nullptr};
constexpr const char* kWindow[] = {"button",   "canvas",    "cbox",        "dialog", "label", "matrix", "modelview",
                                   "multiline", "progressbar", "radar", "tabs",  "text",   "toggle", "tree", nullptr};
constexpr const char* kDrag[] = {"button", "canvas", "label", "list", "matrix", "modelview", "multiline", "text",
                                 "tree",   nullptr};
// The drop handlers with values: the text and tree's own, and those the game
// controls' bindings add for themselves and the standard elements.
constexpr const char* kDropValues[] = {"text",   "tree",  "modelview", "matrix",    "button",
                                       "canvas", "label", "list",      "multiline", nullptr};
constexpr const char* kNavmap[] = {"navmap", nullptr};
constexpr const char* kNavmapMatrix[] = {"navmap", "matrix", nullptr};
constexpr const char* kTree[] = {"tree", nullptr};
constexpr const char* kListTree[] = {"list", "tree", nullptr};
constexpr const char* kButtonCanvasLabel[] = {"button", "canvas", "label", nullptr};
constexpr const char* kButtonItem[] = {"button", "item", nullptr};
constexpr const char* kToggle[] = {"toggle", nullptr};
constexpr const char* kTextMultiline[] = {"text", "multiline", nullptr};
constexpr const char* kList[] = {"list", nullptr};
constexpr const char* kCaret[] = {"list", "text", "multiline", nullptr};
constexpr const char* kItem[] = {"item", nullptr};
constexpr const char* kMenus[] = {"menu", "submenu", nullptr};
constexpr const char* kAnim[] = {"button", "canvas", "dialog", "frame", "label", nullptr};
constexpr const char* kDialog[] = {"dialog", nullptr};
constexpr const char* kDialogCanvas[] = {"dialog", "canvas", nullptr};
constexpr const char* kCanvas[] = {"canvas", nullptr};
constexpr const char* kTimer[] = {"timer", nullptr};
constexpr const char* kMatrix[] = {"matrix", nullptr};
constexpr const char* kTabs[] = {"tabs", nullptr};
constexpr const char* kTwoNumberAction[] = {"joystick", "canvas", "cbox", nullptr};
constexpr const char* kButtonCb[] = {"matrix", "canvas", "button", "cbox", nullptr};
constexpr const char* kBoxCanvas[] = {"cbox", "canvas", nullptr};
constexpr const char* kMapCb[] = {"cbox", "canvas", "dialog", nullptr};

constexpr HandlerRow kRows[] = {
    {"help_cb", "", kHelp, false},
    {"getfocus_cb", "", kFocus, false},
    {"killfocus_cb", "e", kFocus, false},
    {"k_any", "n", kFocus, false},
    {"enterwindow_cb", "", kWindow, false},
    {"leavewindow_cb", "", kWindow, false},
    {"click_cb", "ns", kNavmap, false},
    {"mouseover_cb", "ns", kNavmap, false},
    {"enteritem_cb", "nn", kNavmapMatrix, false},
    {"leaveitem_cb", "nn", kNavmapMatrix, false},
    {"branchopen_cb", "n", kTree, false},
    {"branchclose_cb", "n", kTree, false},
    {"executeleaf_cb", "n", kTree, false},
    {"showrename_cb", "n", kTree, false},
    {"rightclick_cb", "n", kTree, false},
    {"selection_cb", "nn", kTree, false},
    {"rename_cb", "ns", kTree, false},
    {"renamenode_cb", "ns", kTree, false},
    {"querycontinuedrag_cb", "nn", kDrag, false},
    {"givefeedback_cb", "n", kDrag, false},
    {"dragresult_cb", "n", kDrag, false},
    {"dragleave_cb", "", kDrag, false},
    {"begindrag_cb", "n", kListTree, false},
    {"begindrag_cb", "", kButtonCanvasLabel, false},
    {"dragover_cb", "nnnn", kDropValues, false},
    {"dragenter_cb", "rnnnn", kDropValues, false},
    {"drop_cb", "rnnnn", kDropValues, false},
    {"action", "", kButtonItem, false},
    {"action", "n", kToggle, false},
    {"action", "ns", kTextMultiline, false},
    {"action", "snn", kList, false},
    {"caret_cb", "nn", kCaret, false},
    {"edit_cb", "ns", kList, false},
    {"highlight_cb", "", kItem, false},
    {"open_cb", "", kMenus, false},
    {"menuclose_cb", "", kMenus, false},
    {"anim_cb", "n", kAnim, false},
    {"hide_cb", "", kDialog, false},
    {"show_cb", "n", kDialog, false},
    {"close_cb", "", kDialog, false},
    {"dropfiles_cb", "snnn", kDialogCanvas, false},
    {"trayclick_cb", "nnn", kDialog, false},
    {"beginpan_cb", "nnnn", kDialog, false},
    {"trackpan_cb", "nnnn", kDialog, false},
    {"endpan_cb", "nnnn", kDialog, false},
    {"scroll_cb", "nnn", kCanvas, false},
    {"wom_cb", "n", kCanvas, false},
    {"action_cb", "", kTimer, false},
    {"bgcolor_cb", "nn", kMatrix, true},
    {"fgcolor_cb", "nn", kMatrix, true},
    {"tabchange_cb", "ee", kTabs, false},
    {"action", "nn", kTwoNumberAction, false},
    {"action", "nnnns", kMatrix, false},
    {"mousemove_cb", "nn", kMatrix, false},
    {"button_cb", "nnnns", kButtonCb, false},
    {"value_cb", "nn", kMatrix, false},
    {"dropcheck_cb", "nn", kMatrix, false},
    {"scroll_cb", "nn", kMatrix, false},
    {"dropselect_cb", "nnesnn", kMatrix, false},
    {"draw_cb", "nnnnnn", kMatrix, false},
    {"edition_cb", "nnn", kMatrix, false},
    {"value_edit_cb", "nns", kMatrix, false},
    {"click_cb", "nns", kMatrix, false},
    {"resize_cb", "nn", kBoxCanvas, false},
    {"wheel_cb", "nnns", kBoxCanvas, false},
    {"map_cb", "", kMapCb, false},
    {"motion_cb", "nns", kBoxCanvas, false},
    {"keypress_cb", "nn", kBoxCanvas, false},
};
constexpr size_t kRowCount = std::size(kRows);

// Pushes the value for one kind: the given value when it is of that kind,
// else nil.
void PushValue(lua_State* L, char kind, const Ivalue* value) {
  using Kind = Ivalue::Kind;
  if (value) {
    switch (kind) {
      case 'n':
        if (value->kind == Kind::kInt) return lua_pushnumber(L, value->i);
        if (value->kind == Kind::kFloat) return lua_pushnumber(L, value->f);
        if (value->kind == Kind::kDouble) return lua_pushnumber(L, value->d);
        break;
      case 's':
        if (value->kind == Kind::kString && value->s) return lua_pushstring(L, value->s);
        break;
      case 'e':
        if (value->kind == Kind::kElement) return iupluaPushIhandle(L, value->e);
        break;
      case 'r':
        // Slot 0 is Lua's own free list, never a value of the scripts.
        if (value->kind == Kind::kReference && value->ref > 0)
          return lua_rawgeti(L, LUA_REGISTRYINDEX, value->ref);
        break;
      default:
        break;
    }
  }
  lua_pushnil(L);
}

// The matrix colour answer: the last result -1 or nil leaves the colours and
// answers -1; so does an answer of fewer than five values, which holds no
// four colours. Otherwise the four values before the last go to the four
// slots and the answer is -2.
int TakeColours(lua_State* L, int top, std::span<const Ivalue> slots) {
  const int results = lua_gettop(L) - top;
  if (results == 0 || lua_isnil(L, -1) || iupluaResultAt(L, -1) == -1 || results < 5) return -1;
  for (size_t i = 0; i < 4; ++i) {
    const uint32_t value = static_cast<uint32_t>(LenientInt32(L, -5 + static_cast<int>(i)));
    if (i < slots.size() && slots[i].kind == Ivalue::Kind::kOutInt && slots[i].out) *slots[i].out = value;
  }
  return -2;
}

// How deep script callbacks may run inside each other: a callback whose
// body raises it again (through the walks it starts, say) would otherwise
// nest until the state's stack gives out. The first one refused in a chain
// says so; the chain then unwinds.
constexpr int kMaxCallbackNesting = 64;

struct Nesting {
  int depth = 0;
  bool refused = false;
};

Nesting& CallbackNesting() {
  static Nesting nesting;
  return nesting;
}

class NestedCall {
 public:
  NestedCall() { ++CallbackNesting().depth; }
  ~NestedCall() {
    Nesting& n = CallbackNesting();
    if (--n.depth == 0) n.refused = false;
  }
  NestedCall(const NestedCall&) = delete;
  NestedCall& operator=(const NestedCall&) = delete;
};

int Dispatch(const HandlerRow& row, Icallback self, Ihandle* element, std::span<const Ivalue> args) {
  // No script runs in the middle of one of the toolkit's walks: the call is
  // held until the walk is over, and its caller takes it as unanswered. One
  // that cannot wait (answer slots, a Lua reference) is not made at all.
  if (koWalking()) {
    koHoldFunction(self, element, args);
    return row.colour ? -1 : -2;
  }
  Nesting& nesting = CallbackNesting();
  if (nesting.depth >= kMaxCallbackNesting) {
    if (!nesting.refused)
      LogPrintf(g_game_log, "iup: %s not run: callbacks run at most %d deep inside each other\n", row.callback,
                kMaxCallbackNesting);
    nesting.refused = true;
    return row.colour ? -1 : -2;
  }
  const NestedCall nested;
  lua_State* L = iupluaElementState(element);
  if (!L) return -2;
  const int count = static_cast<int>(std::strlen(row.kinds));
  if (!lua_checkstack(L, count + 8)) return -2;
  const int top = lua_gettop(L);
  if (!iupluaPushIup(L)) return -2;
  iupluaPushField(L, -1, "callbackhandler");
  lua_remove(L, -2);
  lua_pushstring(L, row.callback);
  iupluaPushObject(L, element);
  for (int i = 0; i < count; ++i)
    PushValue(L, row.kinds[i], static_cast<size_t>(i) < args.size() ? &args[static_cast<size_t>(i)] : nullptr);
  int result;
  if (row.colour) {
    iupluaCall(L, 2 + count, LUA_MULTRET, row.callback);
    const size_t used = std::min(args.size(), static_cast<size_t>(count));
    result = TakeColours(L, top, args.subspan(used));
  } else {
    iupluaCall(L, 2 + count, 1, row.callback);
    result = iupluaResultAt(L, -1);
  }
  lua_settop(L, top);
  return result;
}

template <size_t Row>
int Handler(Ihandle* element, std::span<const Ivalue> args) {
  return Dispatch(kRows[Row], &Handler<Row>, element, args);
}

template <size_t... Rows>
constexpr std::array<Icallback, kRowCount> MakeHandlers(std::index_sequence<Rows...>) {
  return {Handler<Rows>...};
}

constexpr std::array<Icallback, kRowCount> kHandlers = MakeHandlers(std::make_index_sequence<kRowCount>{});

}  // namespace

const std::vector<IupluaHandlerName>& iupluaHandlerNames() {
  static const std::vector<IupluaHandlerName> names = [] {
    std::vector<IupluaHandlerName> all;
    for (size_t row = 0; row < kRowCount; ++row)
      for (const char* const* prefix = kRows[row].prefixes; *prefix; ++prefix)
        all.push_back({std::string(*prefix) + "_" + kRows[row].callback, kHandlers[row]});
    return all;
  }();
  return names;
}

Icallback iupluaFindHandler(const char* name) {
  if (!name) return nullptr;
  for (const IupluaHandlerName& entry : iupluaHandlerNames())
    if (entry.name == name) return entry.handler;
  return nullptr;
}

int iupluaRegisterHandlers(const char* prefix) {
  if (!prefix) return 0;
  const std::string start = std::string(prefix) + "_";
  int registered = 0;
  for (const IupluaHandlerName& entry : iupluaHandlerNames()) {
    if (entry.name.compare(0, start.size(), start) != 0) continue;
    IupSetFunction(entry.name.c_str(), entry.handler);
    ++registered;
  }
  return registered;
}
