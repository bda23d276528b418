#pragma once
// Stand-in for the sound system's entry points that the session run calls:
// there is no mixer yet, so each does nothing. Every one of them is reached
// only when a sound driver was chosen. The sound system replaces this header.
#include <mutex>

#include "gk/standins.h"

inline void InitSound() { NoteStandInCall("InitSound"); }
inline void LoadSoundTable() { NoteStandInCall("LoadSoundTable"); }
inline void ShutdownSound() { NoteStandInCall("ShutdownSound"); }
inline void FreeSampleCache() { NoteStandInCall("FreeSampleCache"); }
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
