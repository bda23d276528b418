// Stand-in for the level graphics (see levelgfx.h).
#include "lua/levelgfx.h"

#include "gk/standins.h"

void LoadLevelGfx(int32_t, int32_t) { NoteStandInCall("LoadLevelGfx"); }

void UnloadLevelGfx() { NoteStandInCall("UnloadLevelGfx"); }
