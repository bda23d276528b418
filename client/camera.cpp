// Stand-in for the camera modes (see camera.h).
#include "client/camera.h"

#include "gk/standins.h"

void CycleCameraMode() { NoteStandInCall("CycleCameraMode"); }
