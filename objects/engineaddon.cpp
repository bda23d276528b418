/*
 * Turns a ship's control values into force and torque. SetValue stores the controls, and Fire then
 * pays for the step in energy, works out thrust, brake and drag, smooths the turn controls and
 * adds the results to the ship's accumulated force and torque. The engine holds one reference to
 * the ship it last fired for, released when another ship or null is passed or the engine is
 * destroyed. Turbo lockout and smoothed turns carry over from one Fire to the next.
 */
#include "objects/engineaddon.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "client/base/sessioncvars.h"
#include "gk/sound/gk3dsoundobject.h"
#include "objects/addonshared.h"
#include "objects/object.h"
#include "objects/stdship.h"

namespace {

// How far a smoothed turn control moves toward the control per second.
constexpr float kTurnRate = 4.0f;
// Below a speed of about 0.0003 the ship counts as still, and its direction stays zero instead of
// being divided out of a tiny length.
constexpr float kStillSpeedSquared = 1e-7f;

}  // namespace

EngineAddOn::EngineAddOn(const AddOnDefIdentity& definition, const ParameterMap& params) : AddOn(definition, params) {
  ReadEngineParameters(params);
}

// Copies tuning, sound names and switches only. The ship is left out because the destructor would
// release a reference the copy never took.
EngineAddOn::EngineAddOn(const EngineAddOn& other)
    : AddOn(other),
      m_thrustConst(other.m_thrustConst),
      m_maxSpeed(other.m_maxSpeed),
      m_turboThrustConst(other.m_turboThrustConst),
      m_turboMaxSpeed(other.m_turboMaxSpeed),
      m_brakeConst(other.m_brakeConst),
      m_brakePoint(other.m_brakePoint),
      m_spinConst(other.m_spinConst),
      m_spinDamper(other.m_spinDamper),
      m_energyUsage(other.m_energyUsage),
      m_turboEnergyUsage(other.m_turboEnergyUsage),
      m_exhaustType(other.m_exhaustType),
      m_sound(other.m_sound),
      m_soundTurbo(other.m_soundTurbo),
      m_soundBOV(other.m_soundBOV),
      m_soundIdleFreq(other.m_soundIdleFreq),
      m_soundWOTFreq(other.m_soundWOTFreq),
      m_soundDisabled(other.m_soundDisabled),
      m_exhaustVisible(other.m_exhaustVisible) {}

EngineAddOn::~EngineAddOn() {
  ClearExhaust();
  StopSound(m_engineSound);
  StopSound(m_turboSound);
  if (Object* ship = std::exchange(m_ship, nullptr)) {
    ShipPortList* ports = nullptr;
    // Only this engine leaves the port: another may have taken its place.
    if (ship->Do(kShipGetPorts, &ports) && ports && !ports->empty() && (*ports)[0].addOn == this) {
      (*ports)[0].addOn = nullptr;
    }
    ship->Release();
  }
}

AddOn* EngineAddOn::Clone() { return new EngineAddOn(*this); }

void EngineAddOn::ReadEngineParameters(const ParameterMap& params) {
  m_thrustConst = params.GetFloat("ThrustConst", 50.0f);
  m_maxSpeed = params.GetFloat("MaxSpeed", 50.0f);
  m_turboThrustConst = params.GetFloat("TurboThrustConst", 75.0f);
  m_turboMaxSpeed = params.GetFloat("TurboMaxSpeed", 75.0f);
  m_brakeConst = params.GetFloat("BrakeConst", 5.0f);
  m_brakePoint = params.GetFloat("BrakePoint", 10.0f);
  m_spinConst = params.GetFloat("SpinConst", 5.0f);
  m_spinDamper = params.GetFloat("SpinDamperConst", 4000.0f);
  const float maxTurnSpeed = params.GetFloat("MaxTurnSpeed", 0.0f);
  // Chosen so that Fire's target rate, spin constant over damper, equals MaxTurnSpeed: with a spin
  // constant of 5 and a maximum of 2 the damper is 2.5, and 5 / 2.5 gives 2 again. It overrides
  // SpinDamperConst.
  if (maxTurnSpeed != 0) m_spinDamper = m_spinConst / maxTurnSpeed;
  m_energyUsage = params.GetFloat("EnergyUsage", 0.0f);
  m_turboEnergyUsage = params.GetFloat("TurboEnergyUsage", 0.0f);
  const char* exhaust = params.GetString("ExhaustType", nullptr);
  m_exhaustType = exhaust ? exhaust : "";
  m_sound = params.GetString("Sound", "ship.engine");
  m_soundTurbo = params.GetString("SoundTurbo", "ship.engine.turbo");
  m_soundBOV = params.GetString("SoundBOV", "ship.engine.bov");
  m_soundIdleFreq = params.GetFloat("SoundIdleFreq", 22050.0f);
  m_soundWOTFreq = params.GetFloat("SoundWOTFreq", 88200.0f);
}

void EngineAddOn::LoadParameters(const ParameterMap& params) {
  ClearExhaust();
  AddOn::LoadParameters(params);
  ReadEngineParameters(params);
  // The effects were cleared above and the exhaust type may have changed, so they count as not
  // built.
  m_exhaustBuilt = 0;
  m_exhaustVisible = 1;
}

void EngineAddOn::Fire(int, InventoryItemHandle item, Object* ship) {
  if (m_spinConst == 0 && m_thrustConst == 0) return;
  m_turboCut = 0;
  if (ship != m_ship) {
    ClearExhaust();
    if (ship) ship->AddRef();
    if (Object* old = std::exchange(m_ship, ship)) old->Release();
  }
  // A null ship only detaches the engine; the old reference is already released.
  if (!ship) return;
  const float dt = EngineStepSeconds();
  float* c = m_controls.value;

  // Energy: the turbo's first; without it, the thrust's (a negative sum
  // gives energy back).
  const float turbo = c[ShipControls::kTurbo];
  bool ok = false;
  if (turbo != 0) {
    if (m_turboAllowed) {
      ok = DrainEnergy(turbo * m_turboEnergyUsage * dt, item, ship);
      if (!ok) {
        // Turbo stays locked out until its control returns to 0, so it does not flicker as energy
        // trickles back. This same step falls through to normal thrust below, while m_turboCut
        // marks only the Fire in which the cut happened.
        m_turboAllowed = 0;
        m_turboCut = 1;
      }
    }
  } else {
    m_turboAllowed = 1;
  }
  if (turbo == 0 || !m_turboAllowed) {
    const float thrust = c[ShipControls::kThrustX] + c[ShipControls::kThrustY] + c[ShipControls::kThrottle];
    ok = DrainEnergy(thrust * m_energyUsage * dt, item, ship);
  }

  const Matrix3& r = ship->GetRotationMatrix();
  const Float3 rx = MatrixRow(r, 0), ry = MatrixRow(r, 1), rz = MatrixRow(r, 2);
  const bool turboOn = turbo != 0 && m_turboAllowed;
  Float3 force;
  // Without energy there is no thrust, brake or drag, but the turning further down still works.
  if (m_thrustConst != 0 && m_maxSpeed != 0 && ok) {
    const float limit = turboOn ? m_turboMaxSpeed : m_maxSpeed;
    const Float3 v = ship->velocity;
    const float s2 = LengthSquared(v);
    float s = 0;
    Float3 u;
    if (s2 != 0 && !(s2 < kStillSpeedSquared)) {
      s = std::sqrt(s2);
      u = DividedBy(v, s);
    }
    if (g_cvars.flymodeflag == 0 && s > limit) force = u * (-2.0f * m_thrustConst);
    const float brake = c[ShipControls::kBrake];
    // The two branches meet at the brake point. With the defaults 5 and 10 and full brake, the
    // force is 5 at speed 20 and at speed 10, then 2.5 at speed 5, fading to nothing at rest.
    if (s > m_brakePoint) {
      force = force - u * (brake * m_brakeConst);
    } else if (m_brakePoint != 0) {
      // A zero brake point leaves only a ship at rest here: nothing to brake.
      force = force - v * (brake * m_brakeConst / m_brakePoint);
    }
    if (turboOn) {
      float k = std::fabs(Dot(u, rz));
      if (m_turboThrustConst != 0 && m_turboMaxSpeed != 0) {
        // The drag grows with speed until it cancels the thrust at the turbo maximum. Flying
        // straight ahead with both defaults at 75, speed 30 gives k = 30 / 75 = 0.4, a drag of 12
        // against a thrust of 75; at speed 75 k is 1 and they balance.
        k = k * (s - m_turboMaxSpeed + m_turboThrustConst) / m_turboMaxSpeed;
      }
      k = std::max(k, 0.0f);
      force = force + rz * (turbo * m_turboThrustConst) - v * (turbo * k);
    } else {
      // Above the maximum the speed itself becomes the divisor, so drag just matches thrust
      // instead of outgrowing it: at speed 60 with both constants 50, k is 50 / 60 and the drag is
      // 50.
      const float d = std::max(m_maxSpeed, s);
      const std::pair<float, Float3> axes[] = {
          {c[ShipControls::kThrottle], rz}, {c[ShipControls::kThrustX], rx}, {c[ShipControls::kThrustY], ry}};
      for (const auto& [control, axis] : axes) {
        if (control == 0) continue;
        // Motion across an axis gives k = 0, so thrust to the side is not held back by forward
        // speed.
        float k = std::fabs(Dot(u, axis));
        if (d != 0) k = k * (s - d + m_thrustConst) / d;
        k = std::max(k, 0.0f);
        force = force + axis * (control * m_thrustConst) - v * (std::fabs(control) * k);
      }
    }
  }
  // During turbo only the roll about the forward axis is left.
  if (turboOn) {
    // c points into m_controls, so the stored controls themselves are zeroed; m_turn still runs
    // down gradually below.
    c[ShipControls::kTurnX] = 0;
    c[ShipControls::kTurnY] = 0;
  }
  const float reach = kTurnRate * dt;
  for (int i = 0; i < 3; ++i) {
    const float gap = c[i] - m_turn[i];
    // Snapping to the control within reach prevents overshoot. With a step of 0.05 s the reach is
    // 0.2, so going from 0 to 1 takes five steps.
    m_turn[i] = std::fabs(gap) <= reach ? c[i] : m_turn[i] + (gap > 0 ? reach : -reach);
  }

  // The torque that closes the gap to the target turn rate within a step,
  // limited by the damper. A zero damper or an inertia without a positive
  // column gives no infinite or NaN torque.
  const Matrix3& n = ship->localInverseInertia;
  const float target = m_spinDamper != 0 ? m_spinConst / m_spinDamper : 0.0f;
  const Float3 omega = ship->angularVelocity;
  const Float3 axesOfShip[3] = {rx, ry, rz};
  float tau[3];
  for (int i = 0; i < 3; ++i) {
    const float column = n.m[0][i] + n.m[1][i] + n.m[2][i];
    float g = m_spinDamper;
    // For a column of 0.04 and a step of 0.1 s the limit is 1 / (0.04 * 0.01) = 2500, which wins
    // over a damper of 4000. A rate gap of 1 then gives a torque of 250 after the final scaling by
    // dt.
    if (column > 0 && dt > 0) g = std::min(1.0f / (column * dt * dt), m_spinDamper);
    tau[i] = g * (target * m_turn[i] - Dot(omega, axesOfShip[i]));
  }
  const Float3 torque = (rx * tau[0] + ry * tau[1] + rz * tau[2]) * dt;
  if (ship->dynamic) {
    ship->force = ship->force + force;
    ship->torque = ship->torque + torque;
  }
}

float EngineAddOn::GetValue(int code) {
  switch (code) {
    case ADDON_AMMO:
      return -1;
    case ADDON_MAX_SPEED:
      return m_maxSpeed;
    case ADDON_SPIN_CONST:
      return m_spinConst;
    case ADDON_SPIN_DAMPER:
      return m_spinDamper;
    case ADDON_THRUST_CONST:
      return m_thrustConst;
    case ADDON_TURBO_THRUST_CONST:
      return m_turboThrustConst;
    case ADDON_TURBO_MAX_SPEED:
      return m_turboMaxSpeed;
    case ADDON_TURBO_ENERGY_USAGE:
      return m_turboEnergyUsage;
    case ADDON_TURBO:
      // Reads 0 during a lockout, even while the control is still held.
      return m_turboAllowed ? m_controls.value[ShipControls::kTurbo] : 0.0f;
    case ADDON_GRID_POWER:
      return static_cast<float>(m_gridPower);
    case ADDON_GRID_USAGE:
      return static_cast<float>(m_gridUsage);
    default:
      return 0;
  }
}

void EngineAddOn::SetValue(int code, void* data) {
  switch (code) {
    case ADDON_EXHAUST_VISIBLE:
      // Here, and for the sound switch below, data is a plain flag: only whether it is null
      // matters.
      m_exhaustVisible = data ? 1 : -1;
      if (m_exhaustBuilt) {
        for (auto& effect : m_exhaust) effect->SetMode(m_exhaustVisible);
      }
      break;
    case ADDON_SOUND_ENABLED:
      if (data) {
        m_soundDisabled = 0;
      } else {
        m_soundDisabled = 1;
        FadeOutSound(m_engineSound);
        FadeOutSound(m_turboSound);
      }
      break;
    case ADDON_CONTROLS:
      if (data) m_controls = *static_cast<const ShipControls*>(data);
      break;
    case ADDON_RESET:
      // The smoothed turns are cleared too; otherwise the ship would go on turning while they ran
      // down to the zeroed controls.
      std::fill(std::begin(m_turn), std::end(m_turn), 0.0f);
      m_controls = ShipControls{};
      break;
    default:
      break;
  }
}
