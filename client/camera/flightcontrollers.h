#pragma once
// The two feedback controllers of the flight control: the velocity
// controller that drives the translation controls toward a target velocity,
// and the aim controller that drives the rotation controls until the ship
// faces the view. Their state persists from step to step.
#include "gk/gkmatrix.h"
#include "gk/gkvector.h"
#include "objects/shiptypes.h"

class Object;
class ShipItem;

// Per local axis (right, up, forward): the previous error and the integral.
struct VelocityControllerState {
  float previousError[3] = {};
  float integral[3] = {};
};

// The translation controls (strafe right, strafe up, forward thrust) that
// move velocity toward target, in the frame whose rows are rotation. A step
// of 0 seconds or less counts no derivative.
void RunVelocityController(VelocityControllerState& state, const Float3& target, const Float3& velocity,
                           const Matrix3& rotation, float dt, float out[3]);

// Proportional and derivative gains per axis: pitch, yaw, roll.
struct SteeringGains {
  float kp[3] = {};
  float kd[3] = {};
};

// From the response (the cvar times the ship's turn-response factor), the
// engine's spin constant and the ship's inverse inertia (column sums).
SteeringGains ComputeSteeringGains(float response, float spinConstant, const Matrix3& inverseInertia);
// The gains of the ship item flying the object.
SteeringGains SetupSteeringGains(ShipItem& item, Object& ship);

struct AimControllerState {
  float previousError[3] = {};
};

// Adds the turn toward the view frame (forward f, up u) to pitch, yaw and
// roll, each clamped to -1..1; rotation's rows are the ship's right, up and
// forward.
void RunAimController(AimControllerState& state, const SteeringGains& gains, ShipControls& controls,
                      const Matrix3& rotation, const Float3& viewForward, const Float3& viewUp, float dt);
