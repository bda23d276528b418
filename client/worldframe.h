#pragma once
// Stand-in for the world reference frame's state that the flight control
// reads. The station camera and world reference frame work replaces this
// header.
#include <cstdint>

// The fixed-orientation look mode (head/mouse-look mode 3) is on: the ship
// steers toward the view frame.
inline uint8_t g_fixed_orientation_look = 0;

// Recomputes the flight controls' reference frame from the last ship frame,
// honouring the fixed-orientation look mode.
void UpdateWorldReferenceFrame();
