#pragma once
// What the input handlers saw last: the code of the latest mouse-button
// event (button bits, bit 0 while pressed) and the latest key modifier word
// (0x80000000 Shift, 0x40000000 Ctrl, 0x20000000 Alt). A long-pressed button
// reports both with its command. Game thread only.
#include <cstdint>

struct LastInputModifiers {
  int32_t mouseCode = 0;
  int32_t keyModifiers = 0;
};

inline LastInputModifiers g_last_input;
