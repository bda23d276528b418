#pragma once
// Stand-in for the shader programs of the render core: no program is
// registered yet, so loading them all succeeds at once. The shader registry
// replaces this header.
#include "gk/standins.h"

// Loads (again) every registered shader program; 0 when one failed.
inline int ReloadShaders() {
  NoteStandInCall("ReloadShaders");
  return 1;
}
