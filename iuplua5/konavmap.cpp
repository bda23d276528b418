// The control class "navmap": a navigation map in a canvas element, its
// maps loaded and its items marked through attributes; and the functions
// LoadNavmap and SetNavmapPath of the table iup.
#include <cstdio>
#include <cstring>
#include <vector>

#include "gk/gamelog.h"
#include "iup/icpi.h"
#include "iup/ilayout.h"
#include "iup/iup.h"
#include "iup/iupluacall.h"
#include "iup/koattributes.h"
#include "iup/kocolor.h"
#include "iup/konative.h"
#include "iuplua5/gkiupnavmap.h"
#include "iuplua5/iupcontrols.h"
#include "iuplua5/iuplua.h"
#include "iuplua5/iupluaopen.h"
#include "lua/base/luanumbers.h"

namespace konavmap {

// Puts a map widget inside a toolkit canvas and steers it from attributes and from two Lua
// functions. Create ties element, link and widget together; Map later makes the native canvas and
// hangs the widget in it, and SetPosition lays the widget over that canvas. Attributes and Lua
// functions both end at the widget's GKMapControl, reached through the link, so either can change
// the same map.
constexpr const char* kRecordName = NavmapLink::kRecordName;
// The natural size of a side without size text.
constexpr int kDefaultSide = 512;
// The most keys a route takes.
constexpr size_t kMaxRouteKeys = 4096;

NavmapLink* Link(Ihandle* e) { return koControlRecordOf<NavmapLink>(e); }

Ihandle* Create(Iclass*, Ihandle**) {
  Ihandle* e = IupCanvas("");
  if (!e) return nullptr;
  auto* link = new NavmapLink;
  link->kind = NavmapLink::kKind;
  link->element = e;
  // The link's kind and element are filled in first, because the widget is handed the link as it
  // is built.
  link->widget = new GKiupNavmap(link);
  koControlAttach(e, kRecordName, link);
  return e;
}

void Destroy(Ihandle* e) {
  NavmapLink* link = Link(e);
  if (!link) return;
  // A callback of the widget may be what destroys the element.
  link->widget->Detach();
  // The widget was given a pointer to the link, so it is detached and disposed of before the link
  // is freed.
  koControlDisposeWidget(link->widget);
  delete link;
  koControlDetach(e, kRecordName);
}

int Map(Ihandle* e, Ihandle*) {
  NavmapLink* link = Link(e);
  if (!link) return 0;
  GKWnd* canvas = koControlMakeCanvas(e, true);
  // Without a canvas the widget stays unparented, and 0 is returned just as after success.
  if (!canvas) return 0;
  canvas->AddChild(link->widget);
  link->widget->owner = canvas;
  return 0;
}

int SetNaturalSize(Ihandle* e) {
  int w = 0, h = 0;
  iupGetRasterSize(e, &w, &h);
  // Each bit marks a side that fell back to the default: 1 for the width, 2 for the height. A
  // raster size of 300 by 0 gives 300 by 512 and returns 2.
  int bits = 0;
  if (w < 1) {
    w = kDefaultSide;
    bits |= 1;
  }
  if (h < 1) {
    h = kDefaultSide;
    bits |= 2;
  }
  e->naturalw = w;
  e->naturalh = h;
  return bits;
}

void SetPosition(Ihandle* e, int px, int py) {
  e->x = px;
  e->y = py;
  NavmapLink* link = Link(e);
  // The position is already stored on the element; before mapping there is no native canvas to
  // move.
  if (!link || !e->native) return;
  GKWnd* canvas = e->native;
  // The canvas must be placed first, since the widget then copies the position and size the canvas
  // ended up with, not px and py.
  koControlPlace(e, canvas, px, py);
  link->widget->SetPosition(canvas->x, canvas->y);
  link->widget->SetSize(canvas->width, canvas->height);
}

// Compares just the length of the prefix, so a longer name matches too: "LOCKED" passes for
// "LOCK".
bool Prefix(const char* name, const char* prefix) { return std::strncmp(name, prefix, std::strlen(prefix)) == 0; }

void SetAttr(Ihandle* e, const char* name, const char* value) {
  if (!e || !name) return;
  if (koControlKeepRecordName(e, name, kRecordName)) return;
  NavmapLink* link = Link(e);
  if (!link) return;
  GKMapControl& map = link->widget->Map();
  const bool universe = Prefix(name, "UNIMAP");
  if (universe || Prefix(name, "SECTORMAP")) {
    // A load needs a file name.
    if (value) map.LoadMap(universe ? kMapUniverse : kMapSector, value, 0, iupluaElementState(e));
    return;
  }
  int key = 0;
  if (Prefix(name, "CURRENTID")) {
    if (value) map.SetCurrent(static_cast<uint32_t>(koControlNumber(value)));
  } else if (Prefix(name, "CLICKEDID")) {
    if (value) map.SetClicked(static_cast<uint32_t>(koControlNumber(value)));
  } else if (Prefix(name, "LOCK")) {
    // A parse result of exactly 1 locks dragging; any other goes back to idle.
    if (value) map.dragMode = koParseBoolean(value) == 1 ? GKMapControl::kLocked : GKMapControl::kIdle;
  } else if (std::sscanf(name, "COLOR%d", &key) == 1) {
    float colour[4];
    koParseColor(colour, value);
    map.SetItemColor(static_cast<uint32_t>(key), colour);
  }
}

char* GetAttr(Ihandle* e, const char* name) {
  if (!e || !name) return nullptr;
  return koGetAttribute(e, name);
}

// The navmap element of argument 1, null for another element.
GKMapControl* CheckNavmap(lua_State* L) {
  NavmapLink* link = Link(iupluaCheckIhandle(L, 1));
  return link ? &link->widget->Map() : nullptr;
}

int LoadNavmap(lua_State* L) {
  GKMapControl* map = CheckNavmap(L);
  // The arguments are checked even when the element is no navmap, so a wrong type raises a Lua
  // error either way.
  const int32_t kind = ClampToInt32(luaL_checknumber(L, 2));
  const char* file = luaL_checkstring(L, 3);
  const int32_t system = ClampToInt32(luaL_checknumber(L, 4));
  if (map) map->LoadMap(kind, file, system, L);
  return 0;
}

int SetNavmapPath(lua_State* L) {
  GKMapControl* map = CheckNavmap(L);
  std::vector<int64_t> keys;
  // Anything but a table leaves the list empty, and the old route is then cleared with no keys put
  // in its place.
  if (lua_istable(L, 2)) {
    size_t count = lua_objlen(L, 2);
    if (count > kMaxRouteKeys) {
      LogPrintf(g_game_log, "SetNavmapPath: %zu keys, only the first %zu are shown\n", count, kMaxRouteKeys);
      count = kMaxRouteKeys;
    }
    for (size_t i = 1; i <= count; ++i) {
      lua_rawgeti(L, 2, static_cast<int>(i));
      // An entry that is no number becomes 0 and keeps its place: {5, "x", 7} gives 5, 0, 7.
      // Numeric strings count as numbers, as lua_isnumber accepts them. Passing through 32
      // unsigned bits keeps the widened key from being negative.
      keys.push_back(static_cast<int64_t>(NumberToUint32(lua_isnumber(L, -1) ? lua_tonumber(L, -1) : 0.0)));
      lua_pop(L, 1);
    }
  }
  if (!map) return 0;
  map->ClearRoute();
  map->SetRoute(keys.data(), keys.size());
  return 0;
}

}  // namespace konavmap

// The null pair ends the list for whoever walks it.
const luaL_Reg kIupluaNavmapFunctions[] = {
    {"LoadNavmap", konavmap::LoadNavmap},
    {"SetNavmapPath", konavmap::SetNavmapPath},
    {nullptr, nullptr},
};

void IupNavmapOpen() {
  Iclass* iclass = iupCpiCreateNewClass("navmap", nullptr);
  if (!iclass) return;
  iupCpiSetClassMethod(iclass, "CREATE", &konavmap::Create);
  iupCpiSetClassMethod(iclass, "DESTROY", &konavmap::Destroy);
  iupCpiSetClassMethod(iclass, "MAP", &konavmap::Map);
  iupCpiSetClassMethod(iclass, "SETNATURALSIZE", &konavmap::SetNaturalSize);
  iupCpiSetClassMethod(iclass, "SETCURRENTSIZE", &koControlStoreCurrentSize);
  // Placing needs its own method because the widget has to follow the canvas; storing the current
  // size is shared with the other controls.
  iupCpiSetClassMethod(iclass, "SETPOSITION", &konavmap::SetPosition);
  iupCpiSetClassMethod(iclass, "SETATTR", &konavmap::SetAttr);
  iupCpiSetClassMethod(iclass, "GETATTR", &konavmap::GetAttr);
}
