// gkinterface's option lists: graphics, game, mouse and accelerometer. Every
// read rebuilds its list from the live settings; every write goes straight
// to them and raises the save-configuration flag.
#include "client/screens/optionlists.h"

#include <algorithm>
#include <array>
#include <string>

#include "client/base/commandfile.h"
#include "client/base/sessioncvars.h"
#include "client/camera/camera.h"
#include "client/camera/cinematics.h"
#include "client/frame/framerate.h"
#include "client/input/inputmanager.h"
#include "gk/fx/fxsettings.h"
#include "gk/inifile.h"
#include "gk/scene/backgroundsettings.h"
#include "gk/scene/lodsettings.h"
#include "gk/supervisor/glowquality.h"
#include "gk/supervisor/supervisor.h"
#include "lua/base/luaregister.h"

namespace {

// Carries settings between the client and Lua as lists of numbered choices. Each list pairs a Fill
// function, which turns settings into choices, with a Write function that turns choices back.
// GetOptions runs Fill and pushes the result; SetOptions runs Fill, lets ReadOptionList replace
// the values with the script's, then runs Write and raises ConfigDirty. The entry index is the
// only link between the two halves, so an entry moved in Fill must move in its Write too. Choices
// count from 0 here and from 1 in Lua.
constexpr const char* kConfigFile = "config.ini";
constexpr const char* kSection = "Kessaran";

// A null ends each label array, because an entry stores no count. The position of a label is its
// choice number, so reordering labels changes what a stored choice means.
const char* kDetail[] = {"Off", "Low", "Medium", "High", nullptr};
const char* kOffOn[] = {"Off", "On", nullptr};
const char* kNoYes[] = {"No", "Yes", nullptr};
const char* kGlow[] = {"Off", "On", "High Quality", nullptr};
// For an entry that is a free number, with no labels to pick from.
const char* kNoChoices[] = {nullptr};
const char* kFlightCamera[] = {"First-person", "Third-person", "Third-person Alternative", nullptr};
const char* kCinematicCamera[] = {"Third-person", "First-person", nullptr};
const char* kAxis[] = {"normal", "inverted", nullptr};
const char* kOrientation[] = {"Flat (0 degrees)", "30 degrees",           "45 degrees",
                              "60 degrees",       "Upright (90 degrees)", nullptr};

// "|------------------- 1" to "-------------------| 20": the bar at
// position i of a run of twenty, a blank and i.
struct SliderLabels {
  SliderLabels() {
    for (int i = 0; i < kDetailLevels; ++i) {
      std::string label(kDetailLevels, '-');
      label[i] = '|';
      texts[i] = label + ' ' + std::to_string(i + 1);
      // Points into texts[i], so it is taken after the string has its final value. A copy of this
      // struct would still point at the first one's strings; DetailSlider keeps a single static
      // instance.
      pointers[i] = texts[i].c_str();
    }
  }
  std::array<std::string, kDetailLevels> texts;
  // One slot more than there are labels: the braces null them all, and the last stays null as the
  // end mark.
  std::array<const char*, kDetailLevels + 1> pointers{};
};
const char** DetailSlider() {
  static SliderLabels labels;
  return labels.pointers.data();
}

template <size_t N>
struct Entries {
  OptionEntry entries[N];
  // Refers to this object's own array, so values that ReadOptionList stores through list are what
  // Choice returns. A copied Entries would have a list that still points at the original's array.
  OptionList list{entries, static_cast<int32_t>(N)};
  void Set(size_t i, const char* title, const char** labels, int32_t value) { entries[i] = {title, labels, value}; }
  int32_t Choice(size_t i) const { return entries[i].value; }
};

// Stores the clamped value as well as returning it, so merely reading a list repairs an
// out-of-range setting: 9 clamped to 0..3 leaves 3 in the setting.
int32_t ClampInt(int32_t& setting, int32_t lo, int32_t hi) { return setting = std::clamp(setting, lo, hi); }
// Any nonzero value becomes 1, so a stored -1 turns into On, where ClampInt would make it 0.
int32_t AsBit(int32_t& setting) { return setting = setting != 0 ? 1 : 0; }
int32_t ClampDetail(int32_t choice) { return std::clamp(choice, 0, kDetailLevels - 1); }

// --- Graphics.

using GraphicsList = Entries<9>;

void FillGraphics(GraphicsList& g) {
  // Seven stored levels fold into four choices, and WriteGraphics stores one level for each
  // choice. Level 5 shows as choice 2 (Medium) and is written back as 4, so saving an untouched
  // list can still change the stored level.
  static constexpr int32_t kBackground[7] = {0, 1, 1, 1, 2, 2, 3};
  SessionCVarValues& v = g_cvars;
  g.Set(0, "Background Detail", kDetail, kBackground[ClampInt(g_background_settings.rHiRezBK, 0, 6)]);
  g.Set(1, "Effects Detail", kDetail, ClampInt(g_fx_settings.rDoEffects, 0, 3));
  g.Set(2, "Space Junk Detail", kDetail, ClampInt(g_fx_settings.rDoSpaceJunk, 0, 3));
  g.Set(3, "Show Fog Blobs", kOffOn, ClampInt(g_background_settings.rDoFogBlobs, 0, 1));
  g.Set(4, "Scene Level of Detail", DetailSlider(), SceneLODIndex(v.rSceneLODBias));
  g.Set(5, "Distance Level of Detail", DetailSlider(), DistanceLODIndex(v.rDistanceLODBias));
  g.Set(6, "Full Scene Glow Effect", kGlow, g_fx_settings.rglow);
  // Read from the file each time, with 0 when the key is absent; WriteGraphics puts the answer
  // straight back there.
  const int cache = TheIniFuncs()->GetInt(kSection, "cache_resources", 0, kConfigFile);
  g.Set(7, "Preload All Resources on Startup", kOffOn, cache != 0 ? 1 : 0);
  // The choice is the limit minus 1 because PushOptionList adds 1: a limit of 60 is held as 59 and
  // the script sees 60.
  g.Set(8, "Maximum Framerate in FPS", kNoChoices, GetMaxFrameRate() - 1);
}

void WriteGraphics(const GraphicsList& g) {
  static constexpr int32_t kBackground[4] = {0, 3, 4, 6};
  SessionCVarValues& v = g_cvars;
  g_background_settings.rHiRezBK = kBackground[std::clamp(g.Choice(0), 0, 3)];
  g_fx_settings.rDoEffects = g.Choice(1);
  g_fx_settings.rDoSpaceJunk = g.Choice(2);
  g_background_settings.rDoFogBlobs = g.Choice(3);
  // Both tables have twenty rows: a choice beyond them would read past.
  const int32_t scene = ClampDetail(g.Choice(4));
  g_scene_lod_index = scene;
  v.rSceneLODBias = SceneDetailBias(scene);
  // Falls in a straight line as detail rises: index 0 gives 4.0, index 19 gives 0. Index, bias and
  // scale all come from the same clamped choice and must stay in step.
  g_scene_lod_scale = static_cast<float>(19 - scene) * 4.0f / 19.0f;
  const int32_t distance = ClampDetail(g.Choice(5));
  g_distance_lod_index = distance;
  v.rDistanceLODBias = DistanceDetailBias(distance);
  g_fx_settings.rglow = g.Choice(6);
  // Off and On both give quality 0, and High Quality (choice 2) gives 1; rglow itself keeps the
  // full choice.
  SetGlowQuality(std::max(g.Choice(6), 1) - 1);
  TheIniFuncs()->WriteInt(kSection, "cache_resources", g.Choice(7) != 0 ? 1 : 0, kConfigFile);
  // Undoes the minus 1 of FillGraphics. Adding 1 to INT32_MAX would overflow a signed integer, so
  // that value stays as it is.
  const int32_t limit = g.Choice(8) == INT32_MAX ? INT32_MAX : g.Choice(8) + 1;
  if (limit != GetMaxFrameRate()) ApplyMaxFrameRate(limit);
}

int SetVisualQuality(lua_State*) {
  ApplyHighestDetailPreset();
  // The preset leaves this flag alone, so it is raised here.
  ConfigDirty = true;
  return 0;
}

// --- Game.

using GameList = Entries<12>;

struct Channel {
  const char* title;
  uint32_t SessionCVarValues::*setting;
};
// Row i is entry 1 + i of the game list, so the seven rows fill entries 1 to 7. Adding a row means
// moving the fixed indices from 8 on in both FillGame and WriteGame and enlarging GameList.
constexpr Channel kChannels[] = {
    {"Show Private Channel", &SessionCVarValues::filterprivatemsgs},
    {"Show Sector Channel", &SessionCVarValues::filtersectormsgs},
    {"Show Help Channel", &SessionCVarValues::filterhelpmsgs},
    {"Show Group Channel", &SessionCVarValues::filtergroupmsgs},
    {"Show Guild Channel", &SessionCVarValues::filterguildmsgs},
    {"Show LongRange Channel", &SessionCVarValues::filterlongrangemsgs},
    {"Show CommNet Channels", &SessionCVarValues::filterchannelmsgs},
};

void FillGame(GameList& g) {
  SessionCVarValues& v = g_cvars;
  g.Set(0, "Chat Filter", kOffOn, AsBit(v.chat_filter));
  for (size_t i = 0; i < std::size(kChannels); ++i)
    g.Set(1 + i, kChannels[i].title, kNoYes, static_cast<int32_t>(v.*kChannels[i].setting));
  g.Set(8, "Auto Aim", kOffOn, AsBit(v.autoaim));
  g.Set(9, "Auto Dock", kOffOn, AsBit(v.autodock));
  g.Set(10, "Flight Camera Mode", kFlightCamera, v.flightCameraMode);
  g.Set(11, "Cinematic Camera Mode", kCinematicCamera, g_first_person_cinematics);
}

// Plain stores: the cvars' change callbacks do not run.
void WriteGame(const GameList& g) {
  SessionCVarValues& v = g_cvars;
  v.chat_filter = g.Choice(0);
  for (size_t i = 0; i < std::size(kChannels); ++i) v.*kChannels[i].setting = static_cast<uint32_t>(g.Choice(1 + i));
  v.autoaim = g.Choice(8);
  v.autodock = g.Choice(9);
  // The new mode is stored before ApplyFlightCameraMode, which takes no argument, and an unchanged
  // mode skips the call.
  if (g.Choice(10) != v.flightCameraMode) {
    v.flightCameraMode = g.Choice(10);
    ApplyFlightCameraMode();
  }
  const uint8_t firstPerson = g.Choice(11) != 0 ? 1 : 0;
  // Both sides are reduced to 0 or 1 first, so a stored 2 and a choice of 1 count as equal and the
  // file is not rewritten.
  if (firstPerson != (g_first_person_cinematics != 0 ? 1 : 0)) {
    g_first_person_cinematics = firstPerson;
    TheIniFuncs()->WriteInt(kSection, "dofirstpersoncinematics", firstPerson, kConfigFile);
  }
}

// --- Mouse and accelerometer: bits of the input manager's invert word.

int32_t InvertBit(int bit) {
  const InputManager* input = TheInputManager;
  // Without an input manager each axis reads as 0, "normal".
  return input && (input->m_invertFlags & (1 << bit)) ? 1 : 0;
}

// Entries first..first+count-1 of the list set or clear bits bit.. on.
void WriteInvertBits(const OptionList& list, int count, int bit) {
  InputManager* input = TheInputManager;
  if (!input) return;
  for (int i = 0; i < count; ++i) {
    // With bit 2, as for the accelerometer, entries 0, 1 and 2 get masks 4, 8 and 16. Bits outside
    // the masks keep their value, so the mouse and accelerometer lists can share the word.
    const int mask = 1 << (bit + i);
    input->m_invertFlags = list.entries[i].value != 0 ? input->m_invertFlags | mask : input->m_invertFlags & ~mask;
  }
}

using MouseList = Entries<2>;
using AccelerometerList = Entries<4>;

void FillMouse(MouseList& m) {
  m.Set(0, "X Axis", kAxis, InvertBit(0));
  m.Set(1, "Y Axis", kAxis, InvertBit(1));
}

void WriteMouse(const MouseList& m) { WriteInvertBits(m.list, 2, 0); }

void FillAccelerometer(AccelerometerList& a) {
  a.Set(0, "X Axis", kAxis, InvertBit(2));
  a.Set(1, "Y Axis", kAxis, InvertBit(3));
  a.Set(2, "Z Axis", kAxis, InvertBit(4));
  const InputManager* input = TheInputManager;
  a.Set(3, "Default Orientation", kOrientation, input ? input->m_accelCenterAngle : 0);
}

void WriteAccelerometer(const AccelerometerList& a) {
  WriteInvertBits(a.list, 3, 2);
  // Stores the choice number, not degrees: "45 degrees" is stored as 2.
  if (InputManager* input = TheInputManager) input->m_accelCenterAngle = a.Choice(3);
}

// Every list is read from the settings afresh. An entry a script's table
// lacks is written back as choice -1: Background Detail takes Off, an axis's
// bit is set, and the other settings hold -1 until the next read clamps them.
template <class List, void (*Fill)(List&)>
int GetOptions(lua_State* L) {
  List list;
  Fill(list);
  return PushOptionList(L, list.list);
}

template <class List, void (*Fill)(List&), void (*Write)(const List&)>
int SetOptions(lua_State* L) {
  List list;
  // Supplies the titles and labels before the script's values go in. ReadOptionList raises a Lua
  // error for an argument that is not a table, in which case Write and the flag are not reached.
  Fill(list);
  ReadOptionList(L, list.list);
  Write(list);
  ConfigDirty = true;
  return 0;
}

// Has no closing null row: the loop below takes its length from the array type, so a function that
// looks for such a row would run past the end.
const luaL_Reg kOptionFunctions[] = {
    {"GetGraphicsOptions", GetOptions<GraphicsList, FillGraphics>},
    {"SetGraphicsOptions", SetOptions<GraphicsList, FillGraphics, WriteGraphics>},
    {"SetVisualQuality", SetVisualQuality},
    {"GetGameOptions", GetOptions<GameList, FillGame>},
    {"SetGameOptions", SetOptions<GameList, FillGame, WriteGame>},
    {"GetMouseOptions", GetOptions<MouseList, FillMouse>},
    {"SetMouseOptions", SetOptions<MouseList, FillMouse, WriteMouse>},
    {"GetAccelerometerOptions", GetOptions<AccelerometerList, FillAccelerometer>},
    {"SetAccelerometerOptions", SetOptions<AccelerometerList, FillAccelerometer, WriteAccelerometer>},
};

}  // namespace

void RegisterOptionScriptFunctions(lua_State* L) {
  for (const luaL_Reg& row : kOptionFunctions) RegisterInTable(L, "gkinterface", row.name, row.func);
  RegisterBindingScriptFunctions(L);
}
