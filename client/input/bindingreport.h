#pragma once
// What the key and the joystick bindings share: the settings file they keep
// their options in, the release command of a press command, and the log line
// that names a key's current binding.
#include <string>

#include "client/base/commands.h"
#include "gk/gamelog.h"

inline constexpr const char* kSettingsFile = "config.ini";

// A command named "+x" is released by "-x", or by itself without one;
// other commands have no release.
inline BaseEvent* ReleaseCommandFor(BaseEvent* press) {
  if (!press || press->name[0] != '+') return nullptr;
  std::string minus = press->name;
  minus[0] = '-';
  BaseEvent* release = FindCommand(minus.c_str());
  return release ? release : press;
}

inline const char* NameOr(const BaseEvent* command, const char* otherwise) {
  return command ? command->name : otherwise;
}

inline void ReportBinding(const BaseEvent* command) {
  LogPrintf(g_game_log, "That key is currently bound to '%s'", NameOr(command, "nothing"));
}
