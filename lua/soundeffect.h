#pragma once
// The script class SoundEffect: a script's handle on one instance of a sound
// of the sound table. The handle's reference keeps the instance alive while
// the object exists.
#include <lua.hpp>

#include "gk/sound/soundhandle.h"
#include "lua/luaclassbinding.h"

// A sound is named by a string or a number (the number's text).
inline bool IsName(lua_State* L, int index) {
  const int type = lua_type(L, index);
  return type == LUA_TSTRING || type == LUA_TNUMBER;
}

class LuaSoundEffect {
 public:
  static const char className[];
  static const LuaClassBinding<LuaSoundEffect>::RegType methods[];

  LuaSoundEffect() = default;
  // With a name (string or number) and the sound system running: a new,
  // stopped instance of that sound.
  explicit LuaSoundEffect(lua_State* L);

  int Play(lua_State* L);
  int Stop(lua_State* L);
  int Pause(lua_State* L);
  int SetVolume(lua_State* L);
  int Pan(lua_State* L);
  int IsPlaying(lua_State* L);
  int GetPercentComplete(lua_State* L);

  SoundHandle m_handle;
};

// Pushes a new SoundEffect holding the handle (one more reference to it).
void PushSoundEffect(lua_State* L, const SoundHandle& handle);
