// The navigation map's script reader over tables the input builds, and the
// map widget built from what it read. The input is a list of lines, each
// one step:
//   K KIND SYSTEM       the map kind (1 universe, 2 sector) and system
//   i                   a new item table appended to the item list
//   f KEY T VALUE       a field of the newest item
//   m KEY T VALUE       a field of the map table
//   l T VALUE           a value appended to the link list
//   x1 T VALUE          the item list replaced by the value
//   x2 T VALUE          the link list replaced by the value
//   k KEY               after the read: a key pressed on the map
// Value types T: v "x y z" a gvector, n a number, s the rest as text, t an
// empty table, b true, u nil. The read runs under a protected call (a field
// of the wrong type raises); afterwards the links are pairs of items, the
// labels short and every item inside the box, and after each key the
// selection names an item, stayed where it was, or is what the map keeps
// without an item: a universe map's one step (29 and 0 wrap into each
// other, any other key moves by one) and a sector map's pad confirm with
// nothing hovered (the key 0).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <lua.hpp>

#include "client/scripthooks.h"
#include "fuzz/support/fuzzsupport.h"
#include "fuzz/support/steplines.h"
#include "fuzz/support/testfont.h"
#include "gk/supervisor/supervisor.h"
#include "gk/widgets/dialoglists.h"
#include "gk/widgets/windowdisposal.h"
#include "iuplua5/gkmapcontrol.h"
#include "iuplua5/mapscript.h"
#include "lua/scriptlibraries.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"

namespace {

constexpr int kMaxSteps = 64;
constexpr size_t kMaxLine = 200;

lua_State* g_L = nullptr;

[[noreturn]] void Fail(const char* what) { kesfuzz::Fault("mapscript: %s", what); }

// Pushes a value of the type letter from the text.
void PushValue(lua_State* L, char type, const std::string& text) {
  switch (type) {
    case 'v': {
      float v[3] = {0, 0, 0};
      std::sscanf(text.c_str(), "%f %f %f", &v[0], &v[1], &v[2]);
      lua_getglobal(L, "gvector");
      for (float f : v) lua_pushnumber(L, f);
      if (lua_pcall(L, 3, 1, 0) != 0) {
        lua_pop(L, 1);
        lua_pushnil(L);
      }
      return;
    }
    case 'n':
      lua_pushnumber(L, std::strtod(text.c_str(), nullptr));
      return;
    case 's':
      lua_pushlstring(L, text.data(), text.size());
      return;
    case 't':
      lua_newtable(L);
      return;
    case 'b':
      lua_pushboolean(L, 1);
      return;
    default:
      lua_pushnil(L);
      return;
  }
}

struct Build {
  int32_t kind = kMapUniverse;
  int32_t system = 0;
  int map = 0;    // stack index of the map table
  int items = 0;  // of the item list, 0 when replaced
  int links = 0;  // of the link list, 0 when replaced
  std::vector<int32_t> keys;
};

// "KEY T VALUE": the key, the type letter and the rest.
bool SplitField(std::string_view rest, std::string* key, char* type, std::string* value) {
  const size_t space = rest.find(' ');
  if (space == std::string_view::npos || space + 1 >= rest.size()) return false;
  *key = std::string(rest.substr(0, space));
  *type = rest[space + 1];
  *value = space + 3 <= rest.size() ? std::string(rest.substr(space + 3)) : std::string();
  return true;
}

void Step(lua_State* L, Build& b, std::string_view line) {
  if (line.empty()) return;
  const char op = line[0];
  std::string_view rest = line.substr(1);
  while (!rest.empty() && rest[0] == ' ') rest.remove_prefix(1);
  std::string key, value;
  char type = 'u';
  switch (op) {
    case 'K': {
      int kind = 1, system = 0;
      std::sscanf(std::string(rest).c_str(), "%d %d", &kind, &system);
      b.kind = kind == 2 ? kMapSector : kMapUniverse;
      b.system = system;
      return;
    }
    case 'i':
      if (!b.items) return;
      lua_newtable(L);
      lua_rawseti(L, b.items, static_cast<int>(lua_objlen(L, b.items) + 1));
      return;
    case 'f': {
      if (!b.items || !SplitField(rest, &key, &type, &value)) return;
      const size_t n = lua_objlen(L, b.items);
      if (n == 0) return;
      lua_rawgeti(L, b.items, static_cast<int>(n));
      PushValue(L, type, value);
      lua_setfield(L, -2, key.c_str());
      lua_pop(L, 1);
      return;
    }
    case 'm':
      if (!SplitField(rest, &key, &type, &value)) return;
      PushValue(L, type, value);
      lua_setfield(L, b.map, key.c_str());
      return;
    case 'l':
      if (!b.links || rest.empty()) return;
      PushValue(L, rest[0], rest.size() > 2 ? std::string(rest.substr(2)) : std::string());
      lua_rawseti(L, b.links, static_cast<int>(lua_objlen(L, b.links) + 1));
      return;
    case 'x': {
      if (rest.size() < 3) return;
      const int slot = rest[0] == '2' ? 2 : 1;
      PushValue(L, rest[2], rest.size() > 4 ? std::string(rest.substr(4)) : std::string());
      lua_rawseti(L, b.map, slot);
      (slot == 1 ? b.items : b.links) = 0;
      return;
    }
    case 'k':
      if (b.keys.size() < 32) b.keys.push_back(std::atoi(std::string(rest).c_str()));
      return;
    default:
      return;
  }
}

struct ReadRequest {
  int32_t kind;
  MapScript* out;
  bool read;
};

int ReadProtected(lua_State* L) {
  auto* request = static_cast<ReadRequest*>(lua_touserdata(L, 2));
  request->read = ReadMapScript(L, 1, request->kind, request->out);
  return 0;
}

void CheckScript(const MapScript& script) {
  if (script.items.size() > kMaxMapItems) Fail("more items than the cap");
  if (script.links.size() % 2) Fail("an unpaired link");
  for (int32_t index : script.links)
    if (index < 0 || static_cast<size_t>(index) >= script.items.size()) Fail("a link to no item");
  for (const MapItem& item : script.items) {
    if (item.label.size() > kMapLabelMax) Fail("a label longer than its limit");
    // Positions of moderate size lie inside the box by the item's reach
    // (far out, float rounding of the centring exceeds the margin).
    const float px = item.position.x, py = item.position.y;
    const auto moderate = [](float v) { return std::fabs(v) < 1e6f; };
    if (moderate(px) && moderate(py) && moderate(script.box[0]) && moderate(script.box[1]) &&
        moderate(script.box[2]) && moderate(script.box[3]) &&
        (px < script.box[0] + 9 || px > script.box[2] - 9 || py < script.box[1] + 9 || py > script.box[3] - 9))
      Fail("an item outside the box");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  RegisterScriptHooks();
  auto* gl = new kestest::RecordingGKGL;
  auto* supervisor = new Supervisor;
  supervisor->SetGraphicsDriver(gl);
  g_supervisor = supervisor;
  kesfuzz::InstallDefaultTestFont();
  CreateDialogLists();
  g_L = luaL_newstate();
  luaL_openlibs(g_L);
  RegisterGVectorClass(g_L);
  lua_settop(g_L, 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lua_State* L = g_L;
  lua_settop(L, 0);
  Build b;
  lua_newtable(L);
  b.map = lua_gettop(L);
  lua_newtable(L);
  lua_pushvalue(L, -1);
  lua_rawseti(L, b.map, 1);
  b.items = lua_gettop(L);
  lua_newtable(L);
  lua_pushvalue(L, -1);
  lua_rawseti(L, b.map, 2);
  b.links = lua_gettop(L);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  kesfuzz::ForEachStepLine(text, kMaxSteps, kMaxLine, [&](std::string_view line) { Step(L, b, line); });

  MapScript script;
  ReadRequest request{b.kind, &script, false};
  lua_pushcfunction(L, ReadProtected);
  lua_pushvalue(L, b.map);
  lua_pushlightuserdata(L, &request);
  const bool raised = lua_pcall(L, 2, 0, 0) != 0;
  lua_settop(L, 0);
  if (raised || !request.read) return 0;
  CheckScript(script);

  WindowDispatchScope scope;
  GKMapControl map(nullptr, nullptr);
  map.SetPosition(0, 0);
  map.SetSize(512, 384);
  map.ShowScript(b.kind, b.system, script);
  if (map.ItemCount() != script.items.size()) Fail("the map lost items");
  if (map.zoom < GKMapControl::kMinZoom || map.zoom > GKMapControl::kMaxZoom) Fail("the zoom left its range");
  for (int32_t key : b.keys) {
    const int64_t before = map.selected;
    map.HandleKey(key, 1, 0);
    const int64_t after = map.selected;
    const bool universeStep = b.kind == kMapUniverse &&
                              (after == before + 1 || after == before - 1 || (before == 29 && after == 0) ||
                               (before <= 0 && after == 29));
    const bool padConfirm = b.kind == kMapSector && key == KEY_PAD_X && after == 0;
    if (after != before && !universeStep && !padConfirm && !map.FindItem(after))
      Fail("the selection left the items");
  }
  return 0;
}
