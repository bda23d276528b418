#pragma once
// Stand-in for the toolkit's layout: pass 1 sizes nothing yet. The layout
// (natural, current and position passes) replaces this header.
#include "gk/standins.h"
#include "iup/ihandle.h"

// Pass 1: the element's natural size; answers its expand bits.
inline int iupSetNaturalSize(Ihandle* element) {
  NoteStandInCall("iupSetNaturalSize");
  return element ? static_cast<int>(element->expand) : 0;
}
