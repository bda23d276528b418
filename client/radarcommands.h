#pragma once
// The console commands that switch the radar's blip types and pick its
// targets, which the start-up registers with the engine's other commands.
#include "client/base/commands.h"

// "radartoggle", "radarhide", "radarshow": fixed is a RadarBlipSwitch; every
// argument is read as a blip type.
void RadarSwitchCommand(const CommandArgs& args, intptr_t fixed);
// The targeting commands: fixed is the command's name.
void RadarTargetCommand(const CommandArgs& args, intptr_t fixed);
