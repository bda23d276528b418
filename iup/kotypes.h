#pragma once
// Type tests of the native layer: an element's type is one of the shared
// type-name constants (iup/itypes.h), compared by pointer.
#include <initializer_list>

#include "iup/ihandle.h"

inline bool koIsType(const Ihandle* e, const char* type) { return e->type == type; }

inline bool koIsOneOf(const Ihandle* e, std::initializer_list<const char*> types) {
  for (const char* t : types)
    if (e->type == t) return true;
  return false;
}
