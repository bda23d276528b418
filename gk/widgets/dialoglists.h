#pragma once
// Stand-in for the window toolkit's dialog lists and font cache as the
// global engine objects make and free them: no dialog or font exists yet.
// The window toolkit replaces this header.
#include "gk/standins.h"

inline void CreateDialogLists() { NoteStandInCall("CreateDialogLists"); }
inline void DestroyDialogLists() { NoteStandInCall("DestroyDialogLists"); }
// Frees the font cache's two arrays.
inline void FreeFontCache() { NoteStandInCall("FreeFontCache"); }
