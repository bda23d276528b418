#pragma once
// Stand-in for the flight control of the player's ship: there is no
// controlled ship yet. Flight control replaces this header and
// flightcontrol.cpp in place.

// Once per fixed step, before and after the engine's step.
void FlightControlStep();
void WeaponFireStep();
// Once per frame: the throttle and the cockpit controls.
void DesiredSpeedUpdate();
// Drops the player's controlled ship (the session's end).
void ReleaseControlledShip();
