/*
 * Turns a velocity error and a view direction into ship controls by feedback, each axis on its
 * own. The caller keeps the state structs and passes the same ones every step, because the
 * derivative compares the new error with the stored one. Steering needs its gains first:
 * SetupSteeringGains takes them from the cvar, the engine and the inertia, and RunAimController
 * applies them.
 */
#include "client/camera/flightcontrollers.h"

#include <algorithm>
#include <cmath>

#include "client/base/sessioncvars.h"
#include "client/camera/framerows.h"
#include "objects/addon.h"
#include "objects/object.h"
#include "objects/shipitem.h"

namespace {

// Scales the whole sum, so the two gains below are relative to it: the integral acts with 0.1725 *
// 4.1667, about 0.719.
constexpr float kVelocityGain = 0.1725f;
constexpr float kIntegralGain = 4.1666665f;
constexpr float kDerivativeGain = 0.0384f;
constexpr float kAimDeadZone = 4e-7f;

// An error past 90 degrees is measured the long way round, so the ship
// keeps turning the same way instead of settling facing backwards.
float Fold(float e) { return e < 0 ? -2.0f - e : 2.0f - e; }

// The dead zone comes before the fold, so a view straight behind gives a steady +2 instead of a
// sign that flips with rounding noise. When folding, 0.2 becomes 1.8 and -0.2 becomes -1.8.
float AimError(float e, bool fold) {
  if (std::fabs(e) < kAimDeadZone) e = 0;
  return fold ? Fold(e) : e;
}

float Derivative(float e, float previous, float dt) { return dt > 0 ? (e - previous) / dt : 0.0f; }

}  // namespace

void RunVelocityController(VelocityControllerState& state, const Float3& target, const Float3& velocity,
                           const Matrix3& rotation, float dt, float out[3]) {
  const Float3 difference = target - velocity;
  for (int axis = 0; axis < 3; ++axis) {
    const float e = Dot(difference, MatrixRow(rotation, axis));
    const float d = Derivative(e, state.previousError[axis], dt);
    state.previousError[axis] = e;
    float output = kVelocityGain * (kIntegralGain * state.integral[axis] + e + kDerivativeGain * d);
    // At full deflection the integral is dropped, so a long burn stores up no error that would
    // later push past the target. An error of 10 with no other terms gives 1.725, cut to 1.
    if (output >= 1.0f || output <= -1.0f) {
      output = output >= 1.0f ? 1.0f : -1.0f;
      state.integral[axis] = 0;
    } else {
      state.integral[axis] += e * dt;
    }
    out[axis] = output;
  }
}

SteeringGains ComputeSteeringGains(float response, float spinConstant, const Matrix3& inverseInertia) {
  SteeringGains gains;
  gains.kp[0] = response;
  gains.kp[1] = response;
  gains.kp[2] = response * 0.5f;
  for (int k = 0; k < 3; ++k) {
    const float column = inverseInertia.m[0][k] + inverseInertia.m[1][k] + inverseInertia.m[2][k];
    const float s = spinConstant * column;
    // Damping falls as s grows, toward a floor of 0.0376. At s = 28.75 it is 0.1376; without an
    // engine s is 0 and it is about 0.179.
    gains.kd[k] = (std::exp(-0.012f * (s - 28.75f)) + 0.376f) * 0.1f;
  }
  return gains;
}

SteeringGains SetupSteeringGains(ShipItem& item, Object& ship) {
  AddOn* engine = item.EngineSlot();
  const float spin = engine ? engine->GetValue(ADDON_SPIN_CONST) : 0.0f;
  return ComputeSteeringGains(g_cvars.controlresponse * item.m_turnResponse, spin, ship.localInverseInertia);
}

void RunAimController(AimControllerState& state, const SteeringGains& gains, ShipControls& controls,
                      const Matrix3& rotation, const Float3& viewForward, const Float3& viewUp, float dt) {
  const Float3 right = MatrixRow(rotation, 0);
  const Float3 up = MatrixRow(rotation, 1);
  const Float3 forward = MatrixRow(rotation, 2);
  const bool behind = Dot(viewForward, forward) <= 0;
  const float errors[3] = {AimError(Dot(viewForward, up), behind), AimError(Dot(viewForward, right), behind),
                           AimError(Dot(viewUp, right), Dot(viewUp, up) <= 0)};
  // Yaw turns the other way round: a view to the right asks for a negative yaw.
  const float signs[3] = {1.0f, -1.0f, 1.0f};
  for (int k = 0; k < 3; ++k) {
    const float e = errors[k];
    const float turn = gains.kp[k] * (e + gains.kd[k] * Derivative(e, state.previousError[k], dt));
    // The turn is added to what the control already holds, so a caller that wants the aim alone
    // zeroes the three turns first.
    float& control = controls.value[ShipControls::kTurnX + k];
    control = std::clamp(control + signs[k] * turn, -1.0f, 1.0f);
    state.previousError[k] = e;
  }
}
