// Stand-in for flight control (see flightcontrol.h).
#include "client/flightcontrol.h"

#include "gk/standins.h"

// This function and the three below pass on their own name and touch no ship state themselves.
void FlightControlStep() { NoteStandInCall("FlightControlStep"); }

void WeaponFireStep() { NoteStandInCall("WeaponFireStep"); }

void DesiredSpeedUpdate() { NoteStandInCall("DesiredSpeedUpdate"); }

void ReleaseControlledShip() { NoteStandInCall("ReleaseControlledShip"); }
