#pragma once
// Stand-in for the view defaults the session sets at its start: the field of
// view from the screen's aspect and the HUD's virtual screen from its size.
// Nothing changes yet. The scripts' view functions replace this header.
#include "gk/standins.h"

inline void UpdateFovAndHudScale() { NoteStandInCall("UpdateFovAndHudScale"); }
