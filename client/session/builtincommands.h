#pragma once
// The session's game commands: "Throttle", "Activate", the toggles that open
// the scripts' windows, the flight-mode and auto-aim switches and the weapon
// group selections. Bindings, scripts and the console run them by name.
#include <cstdint>

#include "client/base/commands.h"

// Session values the scripts set (Game.SetJumpDest, Game.SetCurrentSector);
// 0 at start.
inline int32_t g_jump_destination_id = 0;
inline int32_t g_current_sector_id = 0;

// Links the game commands at the head of the command list in their fixed
// order, so the last one linked is found first.
void RegisterBuiltinCommands();

// "Activate": with a controlled ship or a manned turret and no cinematic
// running, hands the energy level and the jump destination to the script
// function "Activate_cmd" when there is one, else sends them to the server;
// then fires "ACTIVATE".
void ActivateCommand(const CommandArgs& args, intptr_t fixed);

// The coded activation event: byte 20 (table 2), the energy level (table 0),
// then the jump destination id as four bytes, lowest first (table 0).
class EventBuf;
void WriteActivateEvent(EventBuf& event, uint8_t energyLevel, int32_t jumpDestination);
