// Stand-in for the input dispatch (see inputdispatch.h).
#include "client/inputdispatch.h"

#include "gk/standins.h"

void UpdateLookInput(float) { NoteStandInCall("UpdateLookInput"); }

// Unlike UpdateLookInput, these callbacks don't even note the call: they return at once and drop
// the event, so registering them has no effect.
void SessionCharCallback(int32_t, void*) {}
void SessionKeyCallback(int32_t, int32_t, int32_t, void*) {}
void SessionMotionCallback(float, float, float, float, int32_t, void*) {}
void SessionMouseCallback(int32_t, float, float, float, float, int32_t, void*) {}
void SessionDeviceResetCallback(void*) {}
void SessionResourcesReloadedCallback(void*) {}
