/*
 * Turns a Lua table that describes a map into a MapScript: entry 1 lists the items, entry 2 the
 * links between them, and named fields give font size and background. ReadMapScript drives the
 * helpers in a fixed order. Items come first, because the box is computed from them and the links
 * are checked against their number; the background comes last, because it needs the finished box
 * and the centre by which everything was moved. The helpers for single fields leave the Lua stack
 * as they found it, so they can be called in any sequence.
 */
#include "iuplua5/mapscript.h"

#include <algorithm>
#include <cstring>

#include "gk/colorconv.h"
#include "gk/fx/fxdefinition.h"
#include "gk/fx/fxinfo.h"
#include "gk/gamelog.h"
#include "lua/base/luaargs.h"
#include "lua/base/luanumbers.h"

namespace {

// Each item reaches this far around its position into the bounding box.
constexpr float kItemReach = 10.0f;

// Pushes t[key] of the table at the index.
void MapField(lua_State* L, int table, const char* key) { lua_getfield(L, table, key); }

// The vector field, or false (the default kept) when it is missing.
bool MapVector(lua_State* L, int table, const char* key, Float3* out) {
  // Just nil counts as missing; any other value goes to CheckGVector. The vector is copied out
  // before the pop, while the stack still holds the value.
  MapField(L, table, key);
  const bool present = !lua_isnil(L, -1);
  if (present) *out = *CheckGVector(L, lua_gettop(L));
  lua_pop(L, 1);
  return present;
}

// A text field: a string or a number as its text; anything else keeps the
// default.
bool MapText(lua_State* L, int table, const char* key, std::string* out) {
  MapField(L, table, key);
  const int type = lua_type(L, -1);
  const bool text = type == LUA_TSTRING || type == LUA_TNUMBER;
  if (text) {
    size_t length = 0;
    // lua_tolstring turns a number into a string in place, but that touches the copy on the stack
    // and not the table's field. Taking the length along keeps text with zero bytes whole, and the
    // copy is made before the pop lets go of the string.
    const char* bytes = lua_tolstring(L, -1, &length);
    out->assign(bytes, length);
  }
  lua_pop(L, 1);
  return text;
}

// Numeric strings count too, as lua_isnumber accepts them: "12" gives 12. Anything else, or a
// missing field, gives 0.
double MapNumber(lua_State* L, int table, const char* key) {
  MapField(L, table, key);
  const double value = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : 0.0;
  lua_pop(L, 1);
  return value;
}

// Fills one item from the table at an absolute stack index; the index must not be relative, since
// each field read pushes onto the stack. Positions and label offsets are scaled by kMapScale, and
// missing fields keep their defaults.
void ReadItem(lua_State* L, int table, int32_t kind, MapItem* item) {
  Float3 position;
  MapVector(L, table, "position", &position);
  item->position = {position.x * kMapScale, position.y * kMapScale, position.z * kMapScale};
  Float3 offset;
  MapVector(L, table, "label_offset", &offset);
  item->labelOffset = {offset.x * kMapScale, offset.y * kMapScale, offset.z * kMapScale};
  Float3 colour;
  MapVector(L, table, "color", &colour);
  // Sectors get an alpha of 0.4, the other kinds 1. The script's colour is converted to linear
  // before it is stored.
  const float given[4] = {colour.x, colour.y, colour.z, kind == kMapSector ? 0.4f : 1.0f};
  CopyColorToLinear(given, item->colour);
  // The highlight is taken from the converted colour: a linear channel of 0.5 gives 0.2. Alpha is
  // not part of it.
  if (kind == kMapSector)
    for (int i = 0; i < 3; ++i) item->highlight[i] = 0.4f * item->colour[i];
  item->faction = static_cast<float>(MapNumber(L, table, "faction"));
  item->id = ClampToInt32(MapNumber(L, table, "id"));
  MapText(L, table, "desc", &item->desc);
  MapField(L, table, "icon");
  // Unlike label and desc, a number is not accepted as an icon.
  if (lua_type(L, -1) == LUA_TSTRING) {
    item->hasIcon = true;
    item->icon = lua_tostring(L, -1);
  }
  lua_pop(L, 1);
  // MapText must run first, as it fills the label that is then measured. The limit counts bytes.
  if (MapText(L, table, "label", &item->label) && item->label.size() > kMapLabelMax)
    item->label.resize(kMapLabelMax);
}

void ReadItems(lua_State* L, int list, int32_t kind, MapScript* out) {
  size_t count = lua_objlen(L, list);
  // The count is cut before the resize, so the script's list cannot ask for more than kMaxMapItems
  // entries.
  if (count > kMaxMapItems) {
    LogPrintf(g_game_log, "map: %zu items, only the first %zu are shown\n", count, kMaxMapItems);
    count = kMaxMapItems;
  }
  out->items.resize(count);
  for (size_t i = 0; i < count; ++i) {
    lua_rawgeti(L, list, static_cast<int>(i + 1));
    // A missing or broken entry is an item of defaults.
    if (!lua_istable(L, -1)) {
      // An empty table takes the place of the bad entry, so the item keeps its position in the
      // list. Dropping it would shift the numbers that the links refer to.
      lua_pop(L, 1);
      lua_newtable(L);
    }
    ReadItem(L, lua_gettop(L), kind, &out->items[i]);
    lua_pop(L, 1);
  }
}

// The link values of the table at the index as 0-based item indexes, in
// pairs of valid ones.
void ReadLinks(lua_State* L, int list, MapScript* out) {
  // The items must have been read already, as their number is the bound for each link. The values
  // 1, 2, 2, 3 become the pairs 0, 1 and 1, 2.
  size_t count = lua_objlen(L, list);
  if (count > kMaxMapLinkValues) {
    LogPrintf(g_game_log, "map: %zu link values, only the first %zu are read\n", count, kMaxMapLinkValues);
    count = kMaxMapLinkValues;
  }
  if (count % 2) LogPrintf(g_game_log, "map: the last link value %zu has no partner\n", count);
  const auto items = static_cast<int64_t>(out->items.size());
  // Stepping by pairs with i + 1 inside the count leaves out a last value without a partner.
  for (size_t i = 0; i + 1 < count; i += 2) {
    int64_t pair[2];
    for (int k = 0; k < 2; ++k) {
      lua_rawgeti(L, list, static_cast<int>(i + 1 + static_cast<size_t>(k)));
      // Anything that is no number becomes 0 and then -1, which the range check turns away. The
      // subtraction is done in 64 bits so that the smallest int32 does not wrap.
      pair[k] = static_cast<int64_t>(ClampToInt32(lua_isnumber(L, -1) ? lua_tonumber(L, -1) : 0.0)) - 1;
      lua_pop(L, 1);
    }
    if (pair[0] < 0 || pair[0] >= items || pair[1] < 0 || pair[1] >= items) {
      LogPrintf(g_game_log, "map: link %zu joins %lld and %lld, not items of the map\n", i / 2 + 1,
                static_cast<long long>(pair[0] + 1), static_cast<long long>(pair[1] + 1));
      // The pair is dropped as a whole, so links keeps an even length.
      continue;
    }
    out->links.push_back(static_cast<int32_t>(pair[0]));
    out->links.push_back(static_cast<int32_t>(pair[1]));
  }
}

// Moves the items and the box so that the box is centred on the origin;
// answers the centre they were moved by.
Float3 Centre(MapScript* out) {
  // The box starts as a point at the origin, so the origin is inside it before centring. A single
  // item at x 100 gives 0 to 110 and a centre of 55; the item moves to 45 and the box to -55 to
  // 55. Without items, box and centre stay 0.
  float* box = out->box;
  box[0] = box[1] = box[2] = box[3] = 0;
  for (const MapItem& item : out->items) {
    box[0] = std::min(box[0], item.position.x - kItemReach);
    box[1] = std::min(box[1], item.position.y - kItemReach);
    box[2] = std::max(box[2], item.position.x + kItemReach);
    box[3] = std::max(box[3], item.position.y + kItemReach);
  }
  const float cx = (box[0] + box[2]) / 2;
  const float cy = (box[1] + box[3]) / 2;
  for (MapItem& item : out->items) {
    item.position.x -= cx;
    item.position.y -= cy;
  }
  box[0] -= cx;
  box[2] -= cx;
  box[1] -= cy;
  box[3] -= cy;
  return {cx, cy, 0};
}

void ReadBackground(lua_State* L, int table, float cx, float cy, MapScript* out) {
  MapField(L, table, "bg");
  const int type = lua_type(L, -1);
  if (type == LUA_TSTRING || type == LUA_TNUMBER) {
    out->hasBackground = true;
    // A name from the script becomes a file name here, with an extension added where needed.
    out->background = MapBackgroundName(lua_tostring(L, -1));
  }
  lua_pop(L, 1);
  MapVector(L, table, "bgcolor", &out->backgroundColour);
  MapField(L, table, "bgblend");
  if (lua_type(L, -1) == LUA_TSTRING) {
    out->hasBlend = true;
    out->blend = MapBlendMode(lua_tostring(L, -1));
  }
  lua_pop(L, 1);
  Float3 v;
  // Without bgpos and bgsize the background covers the box exactly, which is why the box must
  // already be centred.
  out->backgroundPos[0] = out->box[0];
  out->backgroundPos[1] = out->box[1];
  if (MapVector(L, table, "bgpos", &v)) {
    // A given position is scaled and moved by the same centre as the items, so it stays aligned
    // with them. The size below is an extent and is just scaled.
    out->backgroundPos[0] = v.x * kMapScale - cx;
    out->backgroundPos[1] = v.y * kMapScale - cy;
  }
  out->backgroundSize[0] = out->box[2] - out->box[0];
  out->backgroundSize[1] = out->box[3] - out->box[1];
  if (MapVector(L, table, "bgsize", &v)) {
    out->backgroundSize[0] = v.x * kMapScale;
    out->backgroundSize[1] = v.y * kMapScale;
  }
}

}  // namespace

// False means that the value or its first entry is not a table; out is then left at its defaults,
// since it is reset before any test. Links, font size and background are optional.
bool ReadMapScript(lua_State* L, int index, int32_t kind, MapScript* out) {
  *out = MapScript{};
  // A relative index would point elsewhere after the first push, so it is made absolute: with
  // three values on the stack, -1 becomes 3. Pseudo-indexes are left alone.
  index = index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(L) + index + 1 : index;
  if (!lua_istable(L, index)) return false;
  lua_checkstack(L, 8);
  lua_rawgeti(L, index, 1);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    return false;
  }
  ReadItems(L, lua_gettop(L), kind, out);
  lua_pop(L, 1);
  const Float3 centre = Centre(out);
  lua_rawgeti(L, index, 2);
  if (lua_istable(L, -1)) ReadLinks(L, lua_gettop(L), out);
  lua_pop(L, 1);
  Float3 fontSize;
  // Only the y part of the vector is used, as the font height.
  if (MapVector(L, index, "fontsize", &fontSize)) out->fontHeight = fontSize.y;
  ReadBackground(L, index, centre.x, centre.y, out);
  return true;
}

std::string MapBackgroundName(const char* name) {
  if (!name) return {};
  // A name containing ".jpg" is kept as it is. Others get the extension from map_bg_info, or "dds"
  // if the table, the definition or its entry is missing: "nebula" becomes "nebula.dds".
  if (std::strstr(name, ".jpg")) return name;
  const char* extension = nullptr;
  if (g_fxinfo)
    if (const FXDefinition* info = g_fxinfo->FindDefinition("map_bg_info")) extension = info->Get("fileExtension");
  return std::string(name) + "." + (extension ? extension : "dds");
}

int32_t MapBlendMode(const char* name) {
  static constexpr struct {
    const char* name;
    int32_t mode;
  } kModes[] = {{"one", 3}, {"srcalpha", 33}, {"premultiplied", 8193}, {"oneone", 1025}, {"destcolor", 65}};
  // The match is exact and depends on case. Null and unknown names give 0, and ReadBackground
  // still sets hasBlend for an unknown one.
  for (const auto& m : kModes)
    if (name && std::strcmp(name, m.name) == 0) return m.mode;
  return 0;
}
