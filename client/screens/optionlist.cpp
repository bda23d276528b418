// The option-list model shared by every options function, the detail
// tables and the highest-detail preset.
#include <algorithm>
#include <array>
#include <cmath>

#include "client/base/sessioncvars.h"
#include "client/screens/optionlists.h"
#include "gk/fx/fxsettings.h"
#include "gk/scene/backgroundsettings.h"
#include "gk/scene/lodsettings.h"
#include "gk/supervisor/glowquality.h"
#include "lua/base/luanumbers.h"

namespace {

// A driver's list is taken on trust only this far.
constexpr int32_t kMaxOptions = 1024;
// Labels end at a null pointer; this stops the walk along a list that lacks one.
constexpr int32_t kMaxChoices = 4096;

// A list without entries or with a negative count is empty; a count of 5000 is cut to 1024.
int32_t EntryCount(const OptionList& list) { return list.entries ? std::clamp(list.count, 0, kMaxOptions) : 0; }

const std::array<float, kDetailLevels>& DistanceTable() {
  static const std::array<float, kDetailLevels> table = [] {
    std::array<float, kDetailLevels> t{};
    // Falls evenly from 3.0 at index 0 to 0.0 at index 19.
    for (int i = 0; i < kDetailLevels; ++i) t[i] = 3.0f - 3.0f * static_cast<float>(i) / 19.0f;
    return t;
  }();
  return table;
}

}  // namespace

// An index out of range takes the nearest end of the table.
float SceneDetailBias(int index) { return SceneLODTable()[std::clamp(index, 0, kDetailLevels - 1)]; }
float DistanceDetailBias(int index) { return DistanceTable()[std::clamp(index, 0, kDetailLevels - 1)]; }

int PushOptionList(lua_State* L, const OptionList& list) {
  const int32_t count = EntryCount(list);
  lua_createtable(L, count, 0);
  for (int32_t i = 0; i < count; ++i) {
    const OptionEntry& entry = list.entries[i];
    lua_createtable(L, 4, 2);
    if (entry.title) {
      lua_pushstring(L, entry.title);
      lua_setfield(L, -2, "name");
    }
    // Choices are 0-based in the entry and 1-based for scripts. The addition is done as a
    // lua_Number, so the largest integer doesn't overflow.
    lua_pushnumber(L, static_cast<lua_Number>(entry.value) + 1);
    lua_setfield(L, -2, "value");
    for (int32_t k = 0; entry.labels && k < kMaxChoices && entry.labels[k]; ++k) {
      lua_pushstring(L, entry.labels[k]);
      lua_rawseti(L, -2, k + 1);
    }
    lua_rawseti(L, -2, i + 1);
  }
  return 1;
}

// Raw reads: a choice table's metamethods have no say in the settings.
void ReadOptionList(lua_State* L, OptionList& list) {
  // Raises a Lua error before any entry has changed.
  luaL_checktype(L, 1, LUA_TTABLE);
  const int32_t count = EntryCount(list);
  // The list sets the length: surplus table elements are ignored, and a missing one reads as 0 and
  // is stored as -1.
  for (int32_t i = 0; i < count; ++i) {
    lua_rawgeti(L, 1, i + 1);
    const double raw = lua_tonumber(L, -1);
    const double number = std::isnan(raw) ? 0.0 : raw;
    lua_pop(L, 1);
    // Undoes PushOptionList's +1 after dropping the fraction: 3.7 becomes 3, stored as 2. Nothing
    // here checks that the choice exists.
    list.entries[i].value = ClampToInt32(std::trunc(number) - 1.0);
  }
}

// Uses the same label limit as PushOptionList.
bool ChoiceOffered(const OptionEntry& entry) { return ChoiceHasLabel(entry, kMaxChoices); }

void ApplyHighestDetailPreset() {
  g_fx_settings.rglow = 2;
  SetGlowQuality(1);
  g_fx_settings.rDoEffects = 3;
  g_background_settings.rDoFogBlobs = 1;
  g_fx_settings.rDoSpaceJunk = 3;
  g_background_settings.rHiRezBK = 6;
  g_scene_lod_index = 19;
  g_cvars.rSceneLODBias = 1.0f;
  g_scene_lod_scale = 0.0f;
  g_distance_lod_index = 6;
  // Index and bias must name the same table row; row 6 gives 3 - 18/19, about 2.05.
  g_cvars.rDistanceLODBias = DistanceDetailBias(6);
}
