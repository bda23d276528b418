/*
 * Gives scripts control of one sound instance through a userdata that holds a SoundHandle. The
 * object comes either from the script's constructor, which creates the sound by name, or from
 * PushSoundEffect, which wraps a handle made elsewhere and needs the class registered before it.
 * Methods that touch the source fetch it anew with m_handle.Get() and cope with null, so an object
 * stays usable after its source is gone. Volume, pan, length, fade, state and progress all travel
 * as parameters of that source.
 */
#include "lua/soundeffect.h"

#include <new>

#include "gk/sound/supersound.h"
#include "lua/scriptlibraries.h"

namespace {

// An optional number argument; absent or nil gives the default.
double OptionalNumber(lua_State* L, int index, double fallback) {
  // A present argument that is no number reads as 0, not as the fallback.
  return lua_isnoneornil(L, index) ? fallback : lua_tonumber(L, index);
}

}  // namespace

const char LuaSoundEffect::className[] = "SoundEffect";

const LuaClassBinding<LuaSoundEffect>::RegType LuaSoundEffect::methods[] = {
    {"Play", &LuaSoundEffect::Play},
    {"Stop", &LuaSoundEffect::Stop},
    {"Pause", &LuaSoundEffect::Pause},
    {"SetVolume", &LuaSoundEffect::SetVolume},
    {"Pan", &LuaSoundEffect::Pan},
    {"IsPlaying", &LuaSoundEffect::IsPlaying},
    {"GetPercentComplete", &LuaSoundEffect::GetPercentComplete},
    {nullptr, nullptr},
};

LuaSoundEffect::LuaSoundEffect(lua_State* L) {
  // When a condition fails the handle stays empty and the object still exists: Play and Stop then
  // do nothing, IsPlaying answers false and GetPercentComplete 1.
  if (lua_gettop(L) >= 1 && IsName(L, 1) && SoundRunning()) m_handle = CreateSound(lua_tostring(L, 1));
}

int LuaSoundEffect::Play(lua_State* L) {
  GKSoundSource* source = m_handle.Get();
  if (!source) return 0;
  const double ms = OptionalNumber(L, 1, 0.0);
  // Scripts give milliseconds, the source takes seconds: 1500 becomes 1.5. No argument counts as 0
  // and sets the length too; only a negative number leaves the length as it was.
  if (ms >= 0) source->SetParam(kSoundLengthSeconds, static_cast<float>(ms / 1000.0));
  SoundPlay(m_handle);
  return 0;
}

int LuaSoundEffect::Stop(lua_State* L) {
  GKSoundSource* source = m_handle.Get();
  if (!source) return 0;
  const double ms = OptionalNumber(L, 1, 0.0);
  // Only 0, nil or no argument stops at once. Any other value starts a fade instead, 250 being
  // 0.25 seconds, and SoundStop is not called here.
  if (ms != 0)
    source->SetParam(kSoundFadeOut, static_cast<float>(ms / 1000.0));
  else
    SoundStop(m_handle);
  return 0;
}

int LuaSoundEffect::Pause(lua_State*) {
  SoundPause(m_handle);
  return 0;
}

int LuaSoundEffect::SetVolume(lua_State* L) {
  if (GKSoundSource* source = m_handle.Get()) source->SetParam(kSoundVolume, static_cast<float>(lua_tonumber(L, 1)));
  return 0;
}

int LuaSoundEffect::Pan(lua_State* L) {
  if (GKSoundSource* source = m_handle.Get()) source->SetParam(kSoundPan, static_cast<float>(lua_tonumber(L, 1)));
  return 0;
}

int LuaSoundEffect::IsPlaying(lua_State* L) {
  GKSoundSource* source = m_handle.Get();
  // Without a source the state is taken as 0, which is neither of the two playing values, so the
  // answer is false.
  const float state = source ? source->GetParam(kSoundState) : 0.0f;
  lua_pushboolean(L, state == 1.0f || state == -1.0f);
  return 1;
}

int LuaSoundEffect::GetPercentComplete(lua_State* L) {
  // An empty handle counts as finished (1), while a handle that is set but yields no source counts
  // as not begun (0), so the two tests cannot be merged.
  if (!m_handle)
    lua_pushnumber(L, 1);
  else if (GKSoundSource* source = m_handle.Get())
    lua_pushnumber(L, source->GetParam(kSoundProgress));
  else
    lua_pushnumber(L, 0);
  return 1;
}

void PushSoundEffect(lua_State* L, const SoundHandle& handle) {
  void* block = lua_newuserdata(L, sizeof(LuaSoundEffect));
  // lua_newuserdata returns raw memory, so the constructor has to run before m_handle is assigned;
  // the assignment would otherwise work on a handle that was never built.
  auto* effect = new (block) LuaSoundEffect();
  effect->m_handle = handle;
  luaL_getmetatable(L, LuaSoundEffect::className);
  // Pops the metatable and leaves the new object on top, ready to be a C function's result.
  lua_setmetatable(L, -2);
}

void RegisterSoundEffectClass(lua_State* L) { LuaClassBinding<LuaSoundEffect>::Register(L); }
