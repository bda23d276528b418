#pragma once
// Following the sounds fired through PlaySound (the window toolkit's click
// sounds among them) without a sound driver, for tests.
#include <string>
#include <vector>

#include "gk/sound/soundhandle.h"

// While a recorder lives, every name PlaySound is asked for is added to it,
// oldest first, whether or not a sound played; a recorder made while another
// lives takes the names until it goes. With none, nothing is kept. Game
// thread only.
class PlayedSoundRecorder {
 public:
  PlayedSoundRecorder();
  ~PlayedSoundRecorder();
  PlayedSoundRecorder(const PlayedSoundRecorder&) = delete;
  PlayedSoundRecorder& operator=(const PlayedSoundRecorder&) = delete;

  const std::vector<std::string>& Names() const { return m_names; }

 private:
  friend SoundHandle PlaySound(const char* name);

  std::vector<std::string> m_names;
  PlayedSoundRecorder* m_previous;
};
