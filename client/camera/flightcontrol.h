#pragma once
// Flight control of the player's ship. Every fixed step turns the input
// actions into the ship's eight flight controls, with a velocity controller
// in flight-assist mode and an aim controller that turns the ship toward the
// view while the orientation is steered by the view; then fires the weapon
// groups the fire buttons hold. Once per frame the desired speed follows
// accelerate and decelerate. Game thread only.
#include <cstdint>

// Which ship is flown is kept below, in controlledship.h; the callers that
// hand the ship over and then steer it see both through this header.
#include "client/camera/controlledship.h"
#include "objects/shiptypes.h"

class Object;

// What the input actions asked for in the last step, before any controller
// acted; zero when nothing was read.
struct PhysicalInput {
  Float3 spin;    // pitch, yaw, roll
  Float3 thrust;  // strafe right, strafe up, forward
  float brake = 0;
  float turbo = 0;
};
extern PhysicalInput g_physical_input;

// The fraction 0..1 of the controlled ship's maximum speed that flight
// assist holds; also the "Throttle" command's variable.
extern float g_desired_speed;

// Once per fixed step, in this order, around the engine's step.
void FlightControlStep();
void WeaponFireStep();
// Once per frame: the camera toggles and the desired speed.
void DesiredSpeedUpdate();

// The object's answer to command 19; 0 when it gives none.
float ObjectMaxSpeed(Object* object);
// The engine's step in seconds, 0 without an engine.
float FlightStepSeconds();
// The velocity flight assist asks of the ship for the controls just read:
// the strafe controls and the desired speed of the maximum speed, full
// reverse from a standstill on decelerate and again on a negative touch
// throttle, zero on the brake, never longer than the maximum speed.
Float3 FlightAssistTarget(const ShipControls& controls, Object& ship);
// Clears the controller state kept between steps (a new run).
void ResetFlightControllers();
