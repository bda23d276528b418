#pragma once
// The sound system's entry points that the session run calls. The sound
// table and the sample cache are real; the mixer is not built yet.
//
// Stand-in for the mixer's life cycle, its lock and the music stream (the
// sound-instance and mixer work replaces these in place): InitSound and
// ShutdownSound only make and free the sound table, the music calls do
// nothing. Every one of them is reached only when a sound driver was chosen.
#include <mutex>

#include "gk/sound/samplecache.h"
#include "gk/sound/soundtable.h"
#include "gk/standins.h"

inline void InitSound() {
  NoteStandInCall("InitSound");
  CreateSoundTable();
}
inline void ShutdownSound() {
  NoteStandInCall("ShutdownSound");
  FreeSoundTable();
}
// Starts a music file on the music stream; call it under the sound lock.
inline void PlayMusic(const char* /*file*/, float /*value*/) { NoteStandInCall("PlayMusic"); }
// Whether the player has music switched on.
inline bool IsMusicEnabled() { return true; }
// The music stream starts the file again when it ends.
inline void SetMusicLooping(bool /*loop*/) {}
// The lock of the mixer's callback, which every game-side sound operation takes.
inline std::recursive_mutex& SoundLock() {
  static std::recursive_mutex lock;
  return lock;
}
