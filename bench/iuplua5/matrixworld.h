#pragma once
// What the matrix's benchmarks share: the toolkit's world with the matrix
// control open, and an attribute read back before timing.
#include <string>

#include "bench/iup/toolkitworld.h"
#include "iup/iup.h"
#include "iuplua5/iupcontrols.h"

namespace kesbench {

// Made once, at the first call, like the world it opens the control in.
inline ToolkitWorld& TheMatrixWorld() {
  static ToolkitWorld& world = []() -> ToolkitWorld& {
    ToolkitWorld& w = TheToolkitWorld();
    IupMatrixOpen();
    return w;
  }();
  return world;
}

// The element's attribute reads as expected.
inline bool Reads(Ihandle* e, const char* name, const char* expected) {
  const char* value = IupGetAttribute(e, name);
  return value && std::string(value) == expected;
}

}  // namespace kesbench
