#pragma once
// Firing a sound of the sound table: the window toolkit's click sounds.
#include <string>
#include <vector>

#include "gk/sound/soundhandle.h"

// The names PlaySound was asked for, oldest first, whether or not a sound
// played, so tests can follow the toolkit's sounds without a driver.
const std::vector<std::string>& PlayedSoundNames();
void ClearPlayedSoundNames();
