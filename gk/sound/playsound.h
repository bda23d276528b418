#pragma once
// Stand-in for the sound system's sound instances (replaced by the sound
// instances, music streams and playlists work): PlaySound only records the
// name it was asked for and hands back an empty handle. The window toolkit's
// click sounds go through it.
#include <string>
#include <vector>

// A counted reference on a playing sound instance; empty here.
struct SoundHandle {
  void* instance = nullptr;
  explicit operator bool() const { return instance != nullptr; }
};

// Creates and starts a non-positional sound of the sound table.
SoundHandle PlaySound(const char* name);

// The names PlaySound was asked for, oldest first, for tests.
const std::vector<std::string>& PlayedSoundNames();
void ClearPlayedSoundNames();
