// gkinterface's driver functions: the graphics and sound driver plug-ins,
// switching between them, the graphics driver's own options, the sound
// options, and what the scripts learn of the video hardware and the
// virtual screen.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "client/base/commandfile.h"
#include "client/base/lualog.h"
#include "client/base/sessioncvars.h"
#include "client/frame/viewdefaults.h"
#include "client/screens/optionlists.h"
#include "gk/gamelog.h"
#include "gk/runcontrol.h"
#include "gk/sound/supersound.h"
#include "gk/supervisor/currentdriver.h"
#include "gk/supervisor/supervisor.h"
#include "gk/sysreport.h"
#include "gk/widgets/kovirtualscreen.h"
#include "gk/widgets/virtualscreen.h"
#include "include/driverdescriptor.h"
#include "include/gkgl.h"
#include "lua/base/luaregister.h"

namespace {

const char* Answer(GKGL* driver, const char* key) {
  const char* answer = driver ? driver->Query(key) : nullptr;
  return answer ? answer : "";
}

// The driver version the management service knows for the renderer; empty
// without the service (as on this system) or without a match.
int QueryVideo(lua_State* L) {
  const char* key = luaL_checkstring(L, 1);
  GKGL* driver = CurrentDriver();
  if (std::strcmp(key, "GL_VERSION") != 0) {
    lua_pushstring(L, Answer(driver, key));
    return 1;
  }
  char renderer[256];
  std::snprintf(renderer, sizeof renderer, "%s", Answer(driver, "GL_RENDERER"));
  char version[256] = {};
  if (ConnectWmi() == 0) QueryVideoControllers(renderer, version);
  version[sizeof version - 1] = '\0';
  lua_pushstring(L, version);
  return 1;
}

int QueryAudio(lua_State* L) {
  lua_pushstring(L, g_supervisor && g_supervisor->SoundDriver() ? "YAY FOR SOUND!" : "BOO NO SOUND.");
  return 1;
}

int GetXResolution(lua_State* L) {
  lua_pushnumber(L, koGetVirtualScreenWidth());
  return 1;
}

int GetYResolution(lua_State* L) {
  lua_pushnumber(L, CurrentVirtualScreen().height);
  return 1;
}

int GetStereoscopicMode(lua_State* L) {
  lua_pushboolean(L, 0);
  return 1;
}

void PushName(lua_State* L, const DriverDescriptor* descriptor) {
  if (descriptor->name)
    lua_pushstring(L, descriptor->name);
  else
    lua_pushnil(L);
}

int PushChosenName(lua_State* L, const DriverDescriptor* chosen) {
  if (!chosen) return 0;
  PushName(L, chosen);
  return 1;
}

int GetCurrentVideoDriverName(lua_State* L) {
  return PushChosenName(L, g_supervisor ? g_supervisor->GraphicsDescriptor() : nullptr);
}

int GetCurrentAudioDriverName(lua_State* L) {
  return PushChosenName(L, g_supervisor ? g_supervisor->SoundDescriptor() : nullptr);
}

// The names of the drivers of a type in load order, then the chosen one's
// place among them (0 when it is not there).
int PushDrivers(lua_State* L, int32_t type, const DriverDescriptor* chosen) {
  if (!g_supervisor) {
    lua_pushnumber(L, 0);
    return 1;
  }
  int count = 0;
  int place = 0;
  for (const DriverDescriptor* d : g_supervisor->Loader().Descriptors()) {
    if (d->type != type) continue;
    luaL_checkstack(L, 2, "too many drivers");
    PushName(L, d);
    ++count;
    if (d == chosen) place = count;
  }
  lua_pushnumber(L, place);
  return count + 1;
}

int GetVideoDrivers(lua_State* L) {
  return PushDrivers(L, kDriverTypeGraphics, g_supervisor ? g_supervisor->GraphicsDescriptor() : nullptr);
}

int GetAudioDrivers(lua_State* L) {
  return PushDrivers(L, kDriverTypeSound, g_supervisor ? g_supervisor->SoundDescriptor() : nullptr);
}

// The name is the last argument; the chosen driver is never found again.
const DriverDescriptor* OtherDriverNamed(lua_State* L, int32_t type, const DriverDescriptor* chosen) {
  const int top = lua_gettop(L);
  const char* name = luaL_checkstring(L, top > 0 ? top : 1);
  if (!g_supervisor) return nullptr;
  for (const DriverDescriptor* d : g_supervisor->Loader().Descriptors()) {
    if (d->type == type && d != chosen && d->name && std::strcmp(d->name, name) == 0) return d;
  }
  return nullptr;
}

// The frame switches to the pending driver at its end.
int SetVideoDriver(lua_State* L) {
  const DriverDescriptor* chosen = g_supervisor ? g_supervisor->GraphicsDescriptor() : nullptr;
  if (const DriverDescriptor* d = OtherDriverNamed(L, kDriverTypeGraphics, chosen)) g_pending_video_driver = d;
  return 0;
}

int GetVideoOptions(lua_State* L) {
  GKGL* driver = CurrentDriver();
  OptionList* list = driver ? driver->GetOptions() : nullptr;
  if (!list || !list->entries || list->count <= 0) return 0;
  list->entries[0].value = 6;
  return PushOptionList(L, *list);
}

// A choice outside a row's labels (a table too short or holding a number no
// label has) is no choice, and the row's setting is left as it was (for the
// video rows by the driver); one line, headed by the function's name, names
// every such row.
void SayRowsWithoutChoice(const char* function, const OptionList& list) {
  std::string rows;
  const int32_t count = list.entries ? list.count : 0;
  for (int32_t i = 0; i < count; ++i) {
    const OptionEntry& entry = list.entries[i];
    if (ChoiceOffered(entry)) continue;
    rows += rows.empty() ? " \"" : ", \"";
    rows += entry.title ? entry.title : "";
    rows += '"';
  }
  if (!rows.empty()) LogPrintf(g_game_log, "%s: no such choice, left as it was:%s\n", function, rows.c_str());
}

// The detail settings are put back at their highest every time, whatever
// the driver's options did.
int SetVideoOptions(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  const bool recreate = lua_toboolean(L, 2) != 0;
  if (GKGL* driver = CurrentDriver()) {
    OptionList* list = driver->GetOptions();
    if (list) {
      ReadOptionList(L, *list);
      SayRowsWithoutChoice("SetVideoOptions", *list);
    }
    const ModeRecord before = g_supervisor->DisplayMode();
    driver->SetOptions(list);
    g_supervisor->ReadCurrentMode();
    ApplyHighestDetailPreset();
    const ModeRecord& after = g_supervisor->DisplayMode();
    if (recreate && (after.width != before.width || after.height != before.height)) UpdateFovAndHudScale();
    ConfigDirty = true;
    return 0;
  }
  ApplyHighestDetailPreset();
  // The preset's settings are saved at the end of the frame.
  ConfigDirty = true;
  return 0;
}

// --- Sound options: present only with a chosen sound driver.

const char** VolumeLabels() {
  static struct Labels {
    Labels() {
      for (int i = 0; i < 11; ++i) {
        char bar[12];
        std::memset(bar, '-', 11);
        bar[i] = '|';
        bar[11] = '\0';
        if (i == 0)
          std::snprintf(texts[i], sizeof texts[i], "%s MUTE", bar);
        else
          std::snprintf(texts[i], sizeof texts[i], "%s %d", bar, i);
        pointers[i] = texts[i];
      }
    }
    char texts[11][32];
    const char* pointers[12] = {};
  } labels;
  return labels.pointers;
}

const char* kLimiting[] = {"Disabled", "Enabled", nullptr};

bool HasSoundDriver() { return g_supervisor && g_supervisor->SoundDescriptor(); }

// A NaN volume counts as silence.
int32_t VolumeChoice(float& volume) {
  volume = volume >= 0.0f ? std::min(volume, 1.0f) : 0.0f;
  return static_cast<int32_t>(volume * 10.0f + 0.1f);
}

struct AudioList {
  AudioList() {
    SessionCVarValues& v = g_cvars;
    const char** volumes = VolumeLabels();
    entries[0] = {"Sound Effect Volume", volumes, VolumeChoice(v.snd_volume)};
    entries[1] = {"Music Volume", volumes, VolumeChoice(v.snd_musicvolume)};
    entries[2] = {"Audio Limiting", kLimiting, v.snd_performAudioLimiting != 0 ? 1 : 0};
  }
  OptionEntry entries[3];
  OptionList list{entries, 3};
};

int GetAudioOptions(lua_State* L) {
  if (!HasSoundDriver()) return 0;
  AudioList audio;
  return PushOptionList(L, audio.list);
}

// A row whose choice is missing or names none of its labels keeps its
// setting: a volume below silence or a limiter switch of 2^32 - 1 is no
// setting, and the next start would read it back.
int SetAudioOptions(lua_State* L) {
  if (!HasSoundDriver()) return 0;
  AudioList audio;
  ReadOptionList(L, audio.list);
  SayRowsWithoutChoice("SetAudioOptions", audio.list);
  const OptionEntry* rows = audio.entries;
  if (ChoiceOffered(rows[0])) g_cvars.snd_volume = static_cast<float>(rows[0].value) / 10.0f;
  if (ChoiceOffered(rows[1])) g_cvars.snd_musicvolume = static_cast<float>(rows[1].value) / 10.0f;
  if (ChoiceOffered(rows[2])) g_cvars.snd_performAudioLimiting = static_cast<uint32_t>(rows[2].value);
  PublishSoundCVars();
  ConfigDirty = true;
  return 0;
}

const luaL_Reg kDriverFunctions[] = {
    {"QueryVideo", QueryVideo},
    {"QueryAudio", QueryAudio},
    {"GetXResolution", GetXResolution},
    {"GetYResolution", GetYResolution},
    {"GetStereoscopicMode", GetStereoscopicMode},
    {"GetCurrentVideoDriverName", GetCurrentVideoDriverName},
    {"GetCurrentAudioDriverName", GetCurrentAudioDriverName},
    {"GetVideoOptions", GetVideoOptions},
    {"SetVideoOptions", SetVideoOptions},
    {"GetVideoDrivers", GetVideoDrivers},
    {"SetVideoDriver", SetVideoDriver},
    {"GetAudioDrivers", GetAudioDrivers},
    {"SetAudioDriver", LuaSetAudioDriver},
    {"GetAudioOptions", GetAudioOptions},
    {"SetAudioOptions", SetAudioOptions},
};

}  // namespace

// Like a failed graphics switch, this ends the process at once from the game
// thread: the log is flushed and nothing is torn down.
int LuaSetAudioDriver(lua_State* L) {
  const DriverDescriptor* chosen = g_supervisor ? g_supervisor->SoundDescriptor() : nullptr;
  const DriverDescriptor* d = OtherDriverNamed(L, kDriverTypeSound, chosen);
  if (!d) return 0;
  if (!SwitchSoundDriver(d)) EndProcessNow("Can't set audio driver!\n");
  return 0;
}

void RegisterDriverScriptFunctions(lua_State* L) {
  for (const luaL_Reg& row : kDriverFunctions) RegisterInTable(L, "gkinterface", row.name, row.func);
}
