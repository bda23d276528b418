#pragma once
// Stand-in for the native layer's element maps: the toolkit does not exist
// yet. The toolkit's native layer replaces this header.
#include "gk/standins.h"

inline void koCreateMaps() { NoteStandInCall("koCreateMaps"); }
inline void koDestroyMaps() { NoteStandInCall("koDestroyMaps"); }
