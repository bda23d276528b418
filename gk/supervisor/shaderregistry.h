#pragma once
// Stand-in for the shader programs of the render core: nothing compiles or
// registers a program yet, so loading them all succeeds at once; the
// registry is only the ordered map the supervisor walks when it wraps and
// frees the programs (code such as a test may fill it). The shader registry
// replaces this header.
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "gk/standins.h"

class GKEffect;

// Programs by (kind, name): kinds in order, then names byte by byte. The
// registry owns its programs.
using ShaderProgramMap = std::map<std::pair<int32_t, std::string>, GKEffect*>;

// Loads (again) every registered shader program; 0 when one failed.
inline int ReloadShaders() {
  NoteStandInCall("ReloadShaders");
  return 1;
}
