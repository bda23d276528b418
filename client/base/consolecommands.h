#pragma once
// The handlers of the engine's console commands that the start-up registers
// with the global engine objects: "set", "query", "msg", "time", the sound
// commands, and "dump" (the screenshot).
#include "client/base/commands.h"

// "dump" [file name]: a screenshot into the file, or into the first free
// "dump%04d.png".
void DumpCommand(const CommandArgs& args, intptr_t fixed);
// "set" name [value]: sets a session cvar, or shows it.
void SetCommand(const CommandArgs& args, intptr_t fixed);
// "query" "snd" | "video" [key].
void QueryCommand(const CommandArgs& args, intptr_t fixed);
// "msg" user message: only the usage is checked.
void MsgCommand(const CommandArgs& args, intptr_t fixed);
// "time": logs the UTC date and time.
void TimeCommand(const CommandArgs& args, intptr_t fixed);

// "sndshow", "sndrecordtoggle", "sndrecordstart", "sndrecordstop": fixed is
// the sound system's function; nothing happens without a render supervisor.
void SoundCommand(const CommandArgs& args, intptr_t fixed);
