// Stand-in for the frame targets (see frametargets.h).
#include "client/frametargets.h"

#include "gk/standins.h"

void CreateFrameTargets(GKGL*) { NoteStandInCall("CreateFrameTargets"); }

void DestroyFrameTargets(GKGL*) { NoteStandInCall("DestroyFrameTargets"); }
