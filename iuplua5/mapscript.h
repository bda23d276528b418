#pragma once
// The content of a navigation map as its map script gives it: the items
// (positions scaled to map units and centred on the origin, colours,
// labels, descriptions, icons), the links as pairs of valid item indexes,
// the bounding box and the background's settings. Read from the table the
// script returned; nothing here makes widgets. Game thread only.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <lua.hpp>

#include "gk/gkvector.h"

// Map kinds.
constexpr int32_t kMapUniverse = 1;
constexpr int32_t kMapSector = 2;

// Script positions and sizes are scaled by this into map units.
constexpr float kMapScale = 20.0f;
// Label texts keep at most this many characters.
constexpr size_t kMapLabelMax = 15;
// The most items and link values a map takes; the rest is dropped with a
// logged line.
constexpr size_t kMaxMapItems = 4096;
constexpr size_t kMaxMapLinkValues = 16384;

struct MapItem {
  Float3 position;
  float colour[4] = {0, 0, 0, 1};
  float highlight[4] = {0, 0, 0, 0};
  float faction = 0;
  std::string desc = "(no desc)";
  bool hasIcon = false;
  std::string icon;
  std::string label;
  Float3 labelOffset;
  int32_t id = 0;
};

struct MapScript {
  std::vector<MapItem> items;
  // Pairs of item indexes, both inside items.
  std::vector<int32_t> links;
  // min x, min y, max x, max y, centred on the origin.
  float box[4] = {0, 0, 0, 0};
  // The label font height, "fontsize".y.
  float fontHeight = 0.06666667f;
  bool hasBackground = false;
  // The image name as the background loads it.
  std::string background;
  Float3 backgroundColour;
  bool hasBlend = false;
  int32_t blend = 0;
  // In map units, centred like the items.
  float backgroundPos[2] = {0, 0};
  float backgroundSize[2] = {0, 0};
};

// Reads the map script's result at the index into out (cleared first).
// False, with out empty, when the value is no table or its [1] is no table.
// A vector field of another type than "gvector" raises the Lua error
// "gvector expected, got <type>". Links outside the items and a trailing
// unpaired value are skipped with a logged line.
bool ReadMapScript(lua_State* L, int index, int32_t kind, MapScript* out);

// The background image's name: a name containing ".jpg" as it is, else the
// name, ".", and the "fileExtension" of the effect definition
// "map_bg_info" ("dds" without it).
std::string MapBackgroundName(const char* name);

// "one" 3, "srcalpha" 33, "premultiplied" 8193, "oneone" 1025, "destcolor"
// 65; anything else 0.
int32_t MapBlendMode(const char* name);
