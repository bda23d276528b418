/*
 * Keeps the names passed to PlaySound in one process-wide list, oldest first, until cleared; a
 * null name becomes an empty string.
 */
#include "gk/sound/playsound.h"

#include "gk/standins.h"

namespace {

std::vector<std::string>& Played() {
  static std::vector<std::string> names;
  return names;
}

}  // namespace

SoundHandle PlaySound(const char* name) {
  NoteStandInCall("PlaySound");
  Played().emplace_back(name ? name : "");
  return SoundHandle{};
}

const std::vector<std::string>& PlayedSoundNames() { return Played(); }

void ClearPlayedSoundNames() { Played().clear(); }
