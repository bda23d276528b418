#pragma once
// Stand-in for the per-frame sound update: the positioned sounds follow their
// nodes and the listener, and the streams are fed. The sound subsystem
// replaces this header.
#include "gk/standins.h"

inline void Update3DSounds(float /*dt*/) { NoteStandInCall("Update3DSounds"); }
inline void UpdateSound() { NoteStandInCall("UpdateSound"); }
