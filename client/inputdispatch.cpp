// Stand-in for the input dispatch (see inputdispatch.h).
#include "client/inputdispatch.h"

#include "gk/standins.h"

void UpdateLookInput(float) { NoteStandInCall("UpdateLookInput"); }
