/*
 * Turns emitter definitions into streams of new particles for the groups they name. ScaleValues
 * derives the working speeds and offsets from the definition's values; each Update then asks
 * m_schedule how many particles are due, works out position, velocity and age for each and passes
 * them to Spawn. An emitter and its clones feed the same groups, but each clone starts with a
 * fresh schedule, age offset and motion history.
 */
#include "gk/fx/fxparticleemitter.h"

#include <cmath>
#include <cstring>

#include "gk/fx/fxdefinition.h"
#include "gk/fx/fxparticlegroup.h"
#include "gk/fx/fxsettings.h"
#include "gk/fx/fxvalues.h"
#include "gk/gkmatrix.h"

namespace {

constexpr double kTwoPi = 6.28318530718;

float CosineOfDegrees(const FXDefinition& definition, const char* key, float fallback) {
  const char* value = definition.Get(key);
  if (!value) return fallback;
  return static_cast<float>(std::cos(static_cast<double>(FXReadFloat(value)) * 3.14159265359 / 180.0));
}

// A value between low and high by one fresh draw.
float Between(float low, float high) { return static_cast<float>(low + FXRandom() * (high - low)); }

// The rows of the orientation's matrix.
void Rows(const Quat& orientation, Float3 rows[3]) {
  Matrix3 m;
  QuatToMatrix3(m, orientation);
  for (int r = 0; r < 3; ++r) rows[r] = {m.m[r][0], m.m[r][1], m.m[r][2]};
}

// x, y, z in the frame of the rows.
Float3 InFrame(const Float3 rows[3], float x, float y, float z) { return x * rows[0] + y * rows[1] + z * rows[2]; }

Float3 Along(const Float3& direction, float length) {
  const float norm = std::sqrt(LengthSquared(direction));
  return norm > 0 ? direction * (length / norm) : Float3{};
}

}  // namespace

FXSpawningEmitter::FXSpawningEmitter(const FXDefinition& definition) : FXEmitter(definition) {
  m_groups = FXReadParticleGroups(definition);
  m_scaleFactor = FXFloatOr(definition, "Scale", 1);
  m_pps = FXFloatOr(definition, "PPS", 1);
  m_ppsMax = FXFloatOr(definition, "PPSMax", m_pps);
  m_duration = FXFloatOr(definition, "Duration", 0);
  m_delay = FXFloatOr(definition, "Delay", 0);
  m_minSpeed = FXFloatOr(definition, "MinSpeed", 0);
  m_maxSpeed = FXFloatOr(definition, "MaxSpeed", m_minSpeed);
  m_ageRate = FXFloatOr(definition, "ParticleAgeRate", 0);
  m_minOffset = FXFloatOr(definition, "MinOffset", 0);
  m_maxOffset = FXFloatOr(definition, "MaxOffset", m_minOffset);
  m_schedule.Reset(m_delay, m_duration);
}

FXSpawningEmitter::FXSpawningEmitter(const FXSpawningEmitter& other)
    : FXEmitter(other),
      m_groups(other.m_groups),
      m_scaleFactor(other.m_scaleFactor),
      m_pps(other.m_pps),
      m_ppsMax(other.m_ppsMax),
      m_duration(other.m_duration),
      m_delay(other.m_delay),
      m_minSpeed(other.m_minSpeed),
      m_maxSpeed(other.m_maxSpeed),
      m_ageRate(other.m_ageRate),
      m_minOffset(other.m_minOffset),
      m_maxOffset(other.m_maxOffset),
      m_scaledMinSpeed(other.m_scaledMinSpeed),
      m_scaledMaxSpeed(other.m_scaledMaxSpeed),
      m_scaledMinOffset(other.m_scaledMinOffset),
      m_scaledMaxOffset(other.m_scaledMaxOffset) {
  m_schedule.Reset(m_delay, m_duration);
}

void FXSpawningEmitter::ScaleValues(float scale) {
  // Works from the unscaled values, so repeated calls replace the scale and do not compound: Scale
  // 2 and a call with 3 give m_scale 6, and MinSpeed 5 becomes 30.
  m_scale = scale * m_scaleFactor;
  m_scaledMinSpeed = m_scale * m_minSpeed;
  m_scaledMaxSpeed = m_scale * m_maxSpeed;
  m_scaledMinOffset = m_scale * m_minOffset;
  m_scaledMaxOffset = m_scale * m_maxOffset;
}

bool FXSpawningEmitter::Feeding() const {
  for (const FXParticleGroup* group : m_groups)
    if (group->IsOpen()) return true;
  return false;
}

void FXSpawningEmitter::Spawn(const Float3& position, const Float3& velocity, const Float3& inherited,
                              float age) const {
  // Offer uses up part of the group's allowance for this clock time even if AddParticle then makes
  // nothing. A group that refuses does not hold back the others.
  for (FXParticleGroup* group : m_groups)
    if (group->Offer()) group->AddParticle(&position, &velocity, &inherited, m_scale, age);
}

FXParticleEmitter::FXParticleEmitter(const FXDefinition& definition) : FXSpawningEmitter(definition) {
  m_cosMinAngle = CosineOfDegrees(definition, "MinAngle", 1.0f);
  m_cosMaxAngle = CosineOfDegrees(definition, "MaxAngle", -1.0f);
  const char* degradation = definition.Get("DegradationOverride");
  m_degradationOverride = degradation && (std::strcmp(degradation, "true") == 0 || FXReadInt(degradation) > 0);
  m_deviation = FXFloatOr(definition, "Deviation", 0);
  m_converge = FXFloatOr(definition, "Converge", 0);
  ScaleValues(1);
}

FXParticleEmitter::FXParticleEmitter(const FXParticleEmitter& other)
    : FXSpawningEmitter(other),
      m_cosMinAngle(other.m_cosMinAngle),
      m_cosMaxAngle(other.m_cosMaxAngle),
      m_degradationOverride(other.m_degradationOverride),
      m_deviation(other.m_deviation),
      m_converge(other.m_converge) {}

int FXParticleEmitter::Update(float dt) {
  // Returns before the schedule runs, so the delay and duration do not advance while either value
  // is 0.
  if (m_intensity == 0 || m_mode == 0) return 1;
  float lo = m_pps, hi = m_ppsMax;
  if (m_degradationOverride) {
    // Quality 3 or more gives the full rate; quality 2 at intensity 1 turns PPS 30 into 20. With
    // both rates at 0 the result is the same as for a finished schedule. Without the override,
    // intensity changes the launch but not the rate.
    const float f = std::fmin(std::fmax(static_cast<float>(EffectsQuality()) / 3.0f, 0.0f), 1.0f) * m_intensity;
    lo = f * m_pps;
    hi = f * m_ppsMax;
    if (lo == 0 && hi == 0) return 0;
  }
  FXEmissionSchedule::Due due;
  const FXEmissionSchedule::Result result = m_schedule.Run(lo, hi, dt, due, DueLimit());
  if (result == FXEmissionSchedule::kWaiting) return 1;
  if (result == FXEmissionSchedule::kFinished) return 0;

  m_ageOffset += dt * m_ageRate;
  Float3 rows[3];
  Rows(m_orientation, rows);
  if (m_history == 0) {
    // With three equal samples the coefficients below come out as 0, so the first batch starts
    // from the current position and not from a path through values never recorded.
    m_previousPosition[0] = m_previousPosition[1] = m_position;
    m_previousVelocity[0] = m_previousVelocity[1] = m_parentVelocity;
    m_history = 2;
  }
  // The quadratic through the last three frames, t frames back.
  const Float3 &p0 = m_position, &p1 = m_previousPosition[0], &p2 = m_previousPosition[1];
  // At t 0, 1 and 2 the curve passes through p0, p1 and p2. On one axis with 4, 1 and 0, pa is -4
  // and pb is 1, so t 0.5 gives 4 - 2 + 0.25 = 2.25.
  const Float3 pa = -1.5f * p0 + 2.0f * p1 - 0.5f * p2, pb = 0.5f * p0 - p1 + 0.5f * p2;
  const Float3 &v0 = m_parentVelocity, &v1 = m_previousVelocity[0], &v2 = m_previousVelocity[1];
  const Float3 va = -1.5f * v0 + 2.0f * v1 - 0.5f * v2, vb = 0.5f * v0 - v1 + 0.5f * v2;

  // A group may fill up or run out of offers on the way.
  for (int32_t k = 0; k < due.count && Feeding(); ++k) {
    const float speed = Between(m_scaledMinSpeed, m_scaledMaxSpeed);
    const double azimuth = FXRandom() * kTwoPi;
    // The draw is uniform in the cosine, not in the angle: limits of 0 and 90 degrees and a draw
    // of 0.5 give 60 degrees. The clamp keeps acos inside its domain if rounding oversteps a
    // limit.
    const double theta = std::acos(std::fmin(std::fmax(Between(m_cosMaxAngle, m_cosMinAngle), -1.0f), 1.0f));
    const auto lx = static_cast<float>(std::cos(azimuth) * std::cos(theta) * speed);
    const auto ly = static_cast<float>(std::sin(azimuth) * std::cos(theta) * speed);
    const auto lz = static_cast<float>(std::sin(theta) * speed);
    Float3 w = InFrame(rows, lx, ly, lz) * m_intensity;
    Float3 offset;
    if (m_converge == 0) {
      if (speed != 0 && (m_scaledMinOffset != 0 || m_scaledMaxOffset != 0))
        offset = Along(w, Between(m_scaledMinOffset, m_scaledMaxOffset));
    } else {
      // The offset grows with the launch velocity, so particles of different speeds can meet. With
      // Converge 0.5, intensity 1 and speed -4 the start is 2 away, and the turned velocity leads
      // back to the emitter after 0.5 seconds, leaving aside deviation, damping and inherited
      // motion.
      offset = m_converge * w;
    }
    // After the offset: a negative speed starts outside and flies inwards.
    if (speed < 0) w = -w;
    float tt = due.first;
    // Spreads the batch evenly: 3 particles between 0.9 and 0.1 get 0.9, 0.5 and 0.1. A single one
    // must skip this, as count - 1 would be 0.
    if (due.count > 1) tt = due.first + (static_cast<float>(k) / static_cast<float>(due.count - 1)) * (due.last - due.first);
    if (m_deviation != 0) {
      const auto jitter = [] { return static_cast<float>(0.5 - FXRandom()); };
      const float jx = jitter(), jy = jitter(), jz = jitter();
      // Added along the world axes once the offset is fixed, at most half of Deviation either way
      // on each, and not scaled by m_scale or m_intensity.
      w = w + m_deviation * Float3{jx, jy, jz};
    }
    const Float3 inherited = v0 + tt * va + (tt * tt) * vb;
    // tt counts frames back, so tt * dt is the time since this particle's launch: it has already
    // flown that long and enters with that much age.
    const Float3 position = p0 + tt * pa + (tt * tt) * pb + offset + (w + inherited) * (tt * dt);
    Spawn(position, w, inherited, tt * dt + m_ageOffset);
  }
  // The older entry is moved first; the other way round both would hold the current frame.
  m_previousPosition[1] = m_previousPosition[0];
  m_previousPosition[0] = m_position;
  m_previousVelocity[1] = m_previousVelocity[0];
  m_previousVelocity[0] = m_parentVelocity;
  return 1;
}

FXPlanarEmitter::FXPlanarEmitter(const FXDefinition& definition) : FXSpawningEmitter(definition) {
  m_minRadius = FXFloatOr(definition, "MinRadius", 0);
  m_maxRadius = FXFloatOr(definition, "MaxRadius", m_minRadius);
  SetScale(1);
}

void FXPlanarEmitter::SetScale(float scale) {
  ScaleValues(scale);
  m_scaledMinRadius = m_scale * m_minRadius;
  m_scaledMaxRadius = m_scale * m_maxRadius;
}

int FXPlanarEmitter::Update(float dt) {
  FXEmissionSchedule::Due due;
  const FXEmissionSchedule::Result result = m_schedule.Run(m_pps, m_ppsMax, dt, due, DueLimit());
  if (result == FXEmissionSchedule::kWaiting) return 1;
  if (result == FXEmissionSchedule::kFinished) return 0;
  m_ageOffset += dt * m_ageRate;
  Float3 rows[3];
  Rows(m_orientation, rows);
  for (int32_t k = 0; k < due.count && Feeding(); ++k) {
    Float3 point;
    if (m_scaledMinRadius != 0 || m_scaledMaxRadius != 0) {
      const double u = FXRandom();
      // With MinRadius 0 the radius is the maximum times two draws, which crowds the points
      // towards the centre: two draws of 0.5 at radius 10 give 2.5.
      const auto rho = static_cast<float>(m_scaledMinRadius +
                                          FXRandom() * (u * m_scaledMaxRadius - m_scaledMinRadius));
      const double phi = FXRandom() * kTwoPi;
      point = {static_cast<float>(std::cos(phi) * rho), static_cast<float>(std::sin(phi) * rho), 0};
    }
    const float speed = Between(m_scaledMinSpeed, m_scaledMaxSpeed);
    const Float3 w = speed * rows[2];
    // The start lies along the launch: the local z axis, turned below, with
    // the speed's sign.
    if ((m_scaledMinOffset != 0 || m_scaledMaxOffset != 0) && speed != 0) {
      const float offset = Between(m_scaledMinOffset, m_scaledMaxOffset);
      point.z += speed < 0 ? -offset : offset;
    }
    const Float3 position = m_position + InFrame(rows, point.x, point.y, point.z);
    // Unlike in the particle emitter, nothing is flown in advance: the whole batch is placed
    // around the current position with the same age.
    Spawn(position, w, m_parentVelocity, m_ageOffset);
  }
  return 1;
}
