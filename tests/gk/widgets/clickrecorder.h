#pragma once
// The widgets' click sounds as the tests hear them: a player registered in
// place of the sound system's that keeps the names asked for, oldest first.
#include <string>
#include <vector>

#include "gk/widgets/clicksound.h"

namespace widgettest {

inline std::vector<std::string>& PlayedClicks() {
  static std::vector<std::string> names;
  return names;
}

inline void RecordClick(const char* name) { PlayedClicks().emplace_back(name ? name : ""); }

// Registers the recorder with no names kept (SetUp), or takes it away (TearDown).
inline void StartRecordingClicks() {
  PlayedClicks().clear();
  SetClickSoundPlayer(&RecordClick);
}
inline void StopRecordingClicks() {
  SetClickSoundPlayer(nullptr);
  PlayedClicks().clear();
}

}  // namespace widgettest
