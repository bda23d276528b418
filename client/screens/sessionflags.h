#pragma once
// Session values that the scripts set and the session's input handling
// reads.

#include <cstdint>

// The scripts put the user interface in d-pad mode: menus are walked with the
// gamepad's d-pad.
inline uint8_t g_dpad_mode = 0;
// The d-pad directions held in d-pad mode; cleared whenever the mode changes.
inline uint8_t g_dpad_state = 0;
