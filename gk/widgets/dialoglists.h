#pragma once
// Stand-in for the window toolkit's dialog lists and font cache as the
// global engine objects make and free them: no dialog or font exists yet.
// The window toolkit replaces this header.
#include <cstdint>

#include "gk/standins.h"

class GKGL;

inline void CreateDialogLists() { NoteStandInCall("CreateDialogLists"); }
inline void DestroyDialogLists() { NoteStandInCall("DestroyDialogLists"); }
// Frees the font cache's two arrays.
inline void FreeFontCache() { NoteStandInCall("FreeFontCache"); }
// Draws every dialog bottom to top and the software cursor; the frame
// returns its answer.
inline int32_t DrawDialogs(GKGL* /*gl*/) {
  NoteStandInCall("DrawDialogs");
  return 1;
}
// Advances the toolkit's animations by dt seconds.
inline void koTickAnimations(float /*dt*/) { NoteStandInCall("koTickAnimations"); }
