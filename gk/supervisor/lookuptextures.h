#pragma once
// Stand-in for the render core's lookup textures: nothing is made yet. The
// render core replaces this header.
#include "gk/standins.h"

inline void InitLookupTextures() { NoteStandInCall("InitLookupTextures"); }
inline void FreeLookupTextures() { NoteStandInCall("FreeLookupTextures"); }
