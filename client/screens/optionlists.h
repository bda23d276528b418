#pragma once
// The options screens' view of the client's settings: labelled lists of
// choices that scripts read as arrays of tables and write back as arrays of
// choice numbers, the lists behind gkinterface's options functions, the
// detail preset, and the key, mouse and joystick binding functions.
// Game thread only.
#include <cstdint>
#include <lua.hpp>

#include "include/optiontable.h"

// A list of labelled options: the same shape the graphics driver hands out
// for its own video options.
using OptionList = OptionTable;

// Pushes one table per option: name = the label (nil without one), value =
// the current choice + 1, and the choices at 1..k. One result.
int PushOptionList(lua_State* L, const OptionList& list);
// Argument 1 must be a table ("table expected, got <type>"); option i takes
// entry i of it, read as a number (anything else 0), truncated, minus 1.
void ReadOptionList(lua_State* L, OptionList& list);
// Whether an option's current choice is one of the labels a script is
// offered (0 up to the number of choices).
bool ChoiceOffered(const OptionEntry& entry);

// The highest detail settings: full glow, effects, fog blobs, space junk and
// background detail, the finest scene detail and the default distance
// detail. Does not raise the save-configuration flag.
void ApplyHighestDetailPreset();

// The scene and distance detail tables: S[i] = 10^((19 - i) * 8 / 19) and
// D[i] = 3 - 3i / 19, for i = 0..19.
inline constexpr int kDetailLevels = 20;
float SceneDetailBias(int index);
float DistanceDetailBias(int index);

// Puts gkinterface's option and binding functions and
// joystick.ScanForJoysticks into the state.
void RegisterOptionScriptFunctions(lua_State* L);
// The binding and input-setting part of the above.
void RegisterBindingScriptFunctions(lua_State* L);

// Puts gkinterface's driver and driver-option functions into the state.
void RegisterDriverScriptFunctions(lua_State* L);
// Starts another sound driver by name (the last argument): the first sound
// driver other than the chosen one with that name. A failed start ends the
// process with -1 after "Can't set audio driver!" in the log. Kept out of
// gkinterface: the scripts' table has no such entry.
int LuaSetAudioDriver(lua_State* L);
