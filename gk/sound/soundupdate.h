#pragma once
// The frame's sound steps: the positioned sounds follow their nodes and the
// listener, then the mixer drops the instances that have stopped.
#include "gk/sound/supersound.h"
#include "gk/standins.h"

// Stand-in until the positioned sounds in the scene are built (they replace
// it in place): nothing is positioned yet.
inline void Update3DSounds(float /*dt*/) { NoteStandInCall("Update3DSounds"); }
