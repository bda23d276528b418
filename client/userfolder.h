#pragma once
// The per-user data folder ("-u"): settings, logs and screenshots of the run
// land there instead of in the install folder.
#include <string>

// "$XDG_DATA_HOME/Kessaran Online", or "~/.local/share/Kessaran Online" when
// that variable is unset or not an absolute path; empty when no home folder
// can be found.
std::string UserDataFolder();

// Makes the folder the current directory. A folder that did not exist yet is
// created (with its parents) and seeded first: "config.ini" and "wgaf.cfg"
// from the current directory, then "ignorelist*.txt", "*missions.txt",
// "*notes.txt" and the folder "plugins" from the start directory. Seeding is
// best effort and never overwrites a file. False when the folder cannot be
// made or entered (the run then stays where it is), with the reason in why.
bool EnterUserDataFolder(const std::string& folder, const std::string& startDirectory, std::string* why = nullptr);
