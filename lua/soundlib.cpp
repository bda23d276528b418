// The script library gksound: music, sounds, playlists, sounds defined at
// run time, the ducking level and the mute, over the sound system.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "gk/sound/sounddefinition.h"
#include "gk/sound/soundhandle.h"
#include "gk/sound/soundmusic.h"
#include "gk/sound/soundtable.h"
#include "gk/sound/supersound.h"
#include "gk/supervisor/supervisor.h"
#include "lua/base/luaargs.h"
#include "lua/base/luanumbers.h"
#include "lua/base/luaregister.h"
#include "lua/scriptlibraries.h"
#include "lua/soundeffect.h"

namespace {

// The sound table's flag for a loop count given as a negative number.
constexpr uint32_t kSoundLoopCountNegative = 8;

float NumberArg(lua_State* L, int index) { return static_cast<float>(lua_tonumber(L, index)); }

// Arguments are file, loop, force, loop count and volume, and the last four count only when
// exactly five are passed. GKPlayMusic(file, false) therefore still loops, forces and plays at
// volume 1.
int GKPlayMusic(lua_State* L) {
  bool loop = true;
  bool force = true;
  int32_t loopCount = 0;
  float volume = 1.0f;
  if (lua_gettop(L) == 5) {
    loop = lua_toboolean(L, 2) != 0;
    force = lua_toboolean(L, 3) != 0;
    loopCount = LenientInt32(L, 4);
    volume = NumberArg(L, 5);
  }
  if (!g_supervisor || !IsName(L, 1)) return 0;
  const std::string file = lua_tostring(L, 1);
  // The audio thread renames the music when a playlist moves on.
  std::lock_guard<plat::RecursiveMutex> hold(SoundLock());
  // The lock is held from this read to PlayMusic, so the name cannot change between the test and
  // the start. All Lua arguments are read above it, so no Lua error can jump out of the function
  // with the lock held.
  const char* playing = MusicName();
  // Without force, only a different file may replace what plays, and only if that is under
  // "music/". While "music/a" plays, "music/b" starts but "music/a" is left running; while
  // "other/a" plays, neither starts.
  if (*playing && !force && (std::strncmp(playing, "music/", 6) != 0 || file == playing)) return 0;
  if (!SoundRunning()) return 0;
  SoundDefinition* music = MusicDefinition();
  // The loop settings go into the music definition before PlayMusic. The other branch clears the
  // flag explicitly, because the definition outlives this call and may still carry the loop of an
  // earlier one.
  if (loop) {
    music->SetFlag(kSoundLoop, true);
    music->SetLoopStart(static_cast<uint32_t>(loopCount < 0 ? 0 : loopCount));
  } else {
    music->SetFlag(kSoundLoop, false);
    RewindPlaylist();
  }
  PlayMusic(file.c_str(), volume);
  return 0;
}

int GKStopMusic(lua_State* L) {
  if (!g_supervisor) return 0;
  // Only a number above 0 asks for the fade. Nil, 0, a negative number or text that is no number
  // falls through to StopMusic.
  if (!lua_isnoneornil(L, 1) && NumberArg(L, 1) > 0.0f) {
    if (!SoundRunning()) return 0;
    std::lock_guard<plat::RecursiveMutex> hold(SoundLock());
    // Whatever the argument, the fade lasts one second.
    if (GKSoundSource* current = CurrentMusicStream()) current->SetParam(kSoundFadeOut, 1.0f);
    return 0;
  }
  StopMusic();
  return 0;
}

int GKPlayList(lua_State* L) {
  if (!g_supervisor || !IsName(L, 1)) return 0;
  PlayPlaylist(lua_tostring(L, 1), 1, 1, 0, 1.0f);
  return 0;
}

int GKPlaySound(lua_State* L) {
  if (!g_supervisor || !IsName(L, 1)) return 0;
  const float volume = lua_isnoneornil(L, 2) ? 1.0f : NumberArg(L, 2);
  SoundHandle handle = PlaySound(lua_tostring(L, 1));
  // The volume can only be set once PlaySound has made the instance, and Get() is tested because
  // there may be none. A volume of 1 is not written at all.
  if (volume != 1.0f && handle.Get()) handle->SetParam(kSoundVolume, volume);
  return 0;
}

int GKCreateSound(lua_State* L) {
  if (!g_supervisor || !IsName(L, 1)) return 0;
  // The handle is wrapped without a look at it, so the script gets an object even for an empty
  // handle. It gets no value only when the supervisor is missing or the name is of the wrong type.
  PushSoundEffect(L, CreateSound(lua_tostring(L, 1)));
  return 1;
}

// A field of the table at index 1: the value is pushed, the caller pops it.
bool Field(lua_State* L, const char* name) {
  lua_getfield(L, 1, name);
  return !lua_isnil(L, -1);
}

// A required name: nil answers false, another type than a string or number
// raises the argument error.
bool NameField(lua_State* L, const char* name, std::string& out) {
  const bool present = Field(L, name);
  if (present && !IsName(L, -1)) luaL_error(L, "GKLoadSound: '%s' must be a string", name);
  // The text is copied before the pop, since Lua may free a string that is no longer on the stack.
  // A number is turned into text in the stack slot only; the script's table keeps its number.
  if (present) out = lua_tostring(L, -1);
  lua_pop(L, 1);
  return present;
}

float NumberField(lua_State* L, const char* name, float fallback) {
  // The fallback stands for nil alone: a value that is no number gives 0. The pop is needed in
  // both cases, as Field pushes nil too.
  const float value = Field(L, name) ? NumberArg(L, -1) : fallback;
  lua_pop(L, 1);
  return value;
}

bool TruthField(lua_State* L, const char* name, bool fallback) {
  lua_getfield(L, 1, name);
  // Nil is tested apart from false, so that preload = false is obeyed although its default is
  // true. By Lua's rule the number 0 counts as true.
  const bool value = lua_isnil(L, -1) ? fallback : lua_toboolean(L, -1) != 0;
  lua_pop(L, 1);
  return value;
}

int GKLoadSound(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  std::string name;
  std::string file;
  const bool hasName = NameField(L, "soundname", name);
  const bool hasFile = NameField(L, "filename", file);
  const float rate = NumberField(L, "samplerate", 0.0f);
  const bool preload = TruthField(L, "preload", true);
  uint32_t flags = 0;
  if (TruthField(L, "stream", false)) flags |= kSoundStream;
  // Only exactly 2 channels, and below only a width of exactly 16, set their flags; any other
  // number is accepted silently and leaves the flag off.
  if (NumberField(L, "channels", 0.0f) == 2.0f) flags |= kSoundStereo;
  const float biasdist = NumberField(L, "biasdist", kDefaultBiasDist);
  if (NumberField(L, "width", 0.0f) == 16.0f) flags |= kSound16Bit;
  if (TruthField(L, "vocal", false)) flags |= kSoundVocal;
  uint32_t loopCount = 0;
  if (Field(L, "loop")) {
    const int32_t count = LenientInt32(L, -1);
    flags |= kSoundLoop;
    if (count < 0) flags |= kSoundLoopCountNegative;
    // The sign moves into a flag and the size into the count: -3 gives 3 with
    // kSoundLoopCountNegative. Negating in 64 bits keeps the lowest value right, as -2147483648
    // has no positive int32_t but its size fits uint32_t. A count of 0 still sets kSoundLoop.
    loopCount = count < 0 ? static_cast<uint32_t>(-static_cast<int64_t>(count)) : static_cast<uint32_t>(count);
  }
  lua_pop(L, 1);
  // A missing name, file or supervisor ends the chain before AddSoundDefinition is called, and the
  // script gets false instead of an error.
  const bool added = g_supervisor && hasName && hasFile &&
                     AddSoundDefinition(name.c_str(), file.c_str(), rate, preload ? 1 : 0, flags, biasdist,
                                        loopCount) != 0;
  lua_pushboolean(L, added);
  return 1;
}

int LuaSetSoundDuckingLevel(lua_State* L) {
  SetSoundDuckingLevel(static_cast<float>(luaL_checknumber(L, 1)));
  return 0;
}

int LuaGetSoundDuckingLevel(lua_State* L) {
  lua_pushnumber(L, GetSoundDuckingLevel());
  return 1;
}

int MuteSound(lua_State* L) {
  const int mute = CheckBoolean(L, 1);
  SetSoundMute(mute, LenientInt32(L, 2));
  return 0;
}

// The haptic rows have no work to do but must stay, because a script calling an absent name would
// fail on a nil value.
const luaL_Reg kGkSoundFunctions[] = {
    {"GKPlayMusic", GKPlayMusic},
    {"GKStopMusic", GKStopMusic},
    {"GKPlayList", GKPlayList},
    {"GKPlaySound", GKPlaySound},
    {"GKCreateSound", GKCreateSound},
    {"GKLoadSound", GKLoadSound},
    {"SetSoundDuckingLevel", LuaSetSoundDuckingLevel},
    {"GetSoundDuckingLevel", LuaGetSoundDuckingLevel},
    {"MuteSound", MuteSound},
    {"GKPlayHaptic", LuaNoOp},
    {"GKEnableHaptic", LuaNoOp},
    {"GKIsHapticEnabled", LuaNoOp},
    {nullptr, nullptr},
};

}  // namespace

void RegisterGkSoundLibrary(lua_State* L) { LuaRegisterLibrary(L, "gksound", kGkSoundFunctions); }
