/*
 * Carries an object's motion over the network from both ends. When sending, Simulate runs a shadow
 * copy of the state forward, sums its drift from the real one and queues an update; WriteState
 * restarts the copy. When receiving, ReadState brings a record up to the engine time, ApplyState
 * shows it at once or opens a blend, and Predict plays that blend step by step. Both ends use
 * deadReckoned and sinceUpdate, with different meanings.
 */
#include "objects/wgafobject.h"

#include <cmath>

#include "client/base/sessioncvars.h"
#include "gk/gamelog.h"
#include "gk/logrepeats.h"
#include "objectengine/oe.h"
#include "objects/statefloats.h"
#include "wgafnet/encbuf.h"

namespace {

int32_t EngineTimeMs() { return g_object_engine ? g_object_engine->m_TimeMs : 0; }

bool IsFinite(const Float3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

WGAFObject::WGAFObject() : sync(dynamic) {}

// errorSum, hasReceived and smoothing are not copied and start at zero, so a clone takes its first
// received state directly, without a blend.
WGAFObject::WGAFObject(const WGAFObject& prototype)
    : Object(prototype), sinceUpdate(prototype.sinceUpdate), sync(prototype.sync) {}

Object* WGAFObject::Clone() { return new WGAFObject(*this); }

// Both network copies restart from the new trajectory; otherwise the next step would measure drift
// from the old place.
void WGAFObject::SetTrajectory(const _object* record) {
  Object::SetTrajectory(record);
  deadReckoned = State();
  received = State();
}

void WGAFObject::Simulate() {
  Object::Simulate();
  if (classId == kUnsentClassId || !sync || !dynamic || !networked) return;
  sinceUpdate += EngineStepSeconds();
  // The sum grows by squared drift times time: a steady offset of 0.5 adds 0.25 per second and
  // passes 0.1 after about 0.4 s.
  errorSum += PredictionError();
  // Strictly greater: a drift of exactly the threshold is still tolerated.
  if (errorSum > kErrorThreshold) {
    if (g_object_engine) g_object_engine->QueueUpdate(this);
    sinceUpdate = 0;
    errorSum = 0;
  }
}

// Advances deadReckoned as a side effect, so it must run just once per step. The squared radius
// scales the turn to compare with a squared distance.
float WGAFObject::PredictionError() {
  const float step = EngineStepSeconds();
  deadReckoned.Advance(step);
  return step * (LengthSquared(deadReckoned.position - position) +
                 radiusSquared * OrientationDistanceSquared(deadReckoned.orientation, orientation));
}

void WGAFObject::ResetDeadReckoning() { deadReckoned = State(); }

void WGAFObject::WriteState(EncodeBuffer* buffer) {
  // Comes before the null check, so a call without a buffer still resets the copy.
  ResetDeadReckoning();
  if (!buffer) return;
  FieldWriter out(*buffer);
  // ReadState decodes in this same order with the same contexts; change both together.
  out.Int(static_cast<uint32_t>(EngineTimeMs()), kStateTimeContext);
  PutFloats(out, position, kStatePositionContext);
  PutFloats(out, velocity, kStateVelocityContext);
  PutFloats(out, orientation, kStateOrientationContext);
  PutFloats(out, angularVelocity, kStateAngularVelocityContext);
}

void WGAFObject::ReadState(EncodeBuffer* buffer) {
  if (!buffer) return;
  _object_position record;
  uint32_t time = 0;
  {
    FieldReader in(*buffer);
    in.Int(time, kStateTimeContext);
    record.position = GetFloats(in, kStatePositionContext);
    record.velocity = GetFloats(in, kStateVelocityContext);
    record.orientation = GetQuatFloats(in, kStateOrientationContext);
    record.angularVelocity = GetFloats(in, kStateAngularVelocityContext);
  }
  record.time = static_cast<int32_t>(time);
  // Must precede the extrapolation, where an infinite velocity would make the position infinite
  // too.
  ZeroNonFiniteMotion(record);

  // The engine time wraps, so the age is the wrapped difference.
  const int32_t now = EngineTimeMs();
  // Sent at 2147483647 and read at -2147483647, just past the wrap, a state is 2 ms old. One
  // stamped ahead of now gets a negative age and is not moved.
  const int32_t ageMs = static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(record.time));
  const float age = static_cast<float>(ageMs) / 1000.0f;
  if (age > 0) {
    // An old state is brought forward to now; its velocities stay as sent.
    record.position = record.position + record.velocity * age;
    record.orientation.IntegrateAngularVelocity(record.angularVelocity * age);
  }
  rotationValid = 0;
  inertiaValid = 0;
  record.time = now;
  ApplyState(record);
  if (!previousValid) {
    KeepPreviousState();
    previousValid = 1;
  }
}

void WGAFObject::ApplyState(const _object_position& record) {
  if (!hasReceived) {
    deadReckoned = record;
    received = record;
    State() = record;
    sinceUpdate = 100;
    hasReceived = 1;
    return;
  }
  if (g_cvars.update_k != 0 && sync) {
    // The blend starts from what is shown now, moving as the last state did.
    smoothing = 1;
    // The order matters: received still holds the previous state, whose velocities are needed
    // before record replaces it.
    deadReckoned = State();
    deadReckoned.velocity = received.velocity;
    deadReckoned.angularVelocity = received.angularVelocity;
    received = record;
    sinceUpdate = 0;
    return;
  }
  State() = record;
}

void WGAFObject::Predict() {
  const float k = g_cvars.update_k;
  if (k == 0 || !sync || !smoothing) {
    Object::Integrate(EngineStepSeconds());
    return;
  }
  const float step = EngineStepSeconds();
  // Has to come before the position changes, since the velocities below are derived from this
  // step's displacement.
  KeepPreviousState();
  acceleration = Float3{};
  angularAcceleration = Float3{};
  sinceUpdate += step;
  const float t = sinceUpdate;
  if (t > kBlendSeconds) {
    // The blend ends by taking the received state whole; later steps go through Object::Integrate
    // until another state arrives.
    smoothing = 0;
    received.Advance(step);
    State() = received;
  } else {
    // The weight on the old prediction: 1 at arrival, falling toward 0.
    const float c = std::exp(t * k);
    // With update_k at -1, c is about 0.37 after one second: 37% old prediction, 63% received
    // state.
    deadReckoned.Advance(step);
    received.Advance(step);
    position = deadReckoned.position * c + received.position * (1.0f - c);
    Quat blended;
    deadReckoned.orientation.Slerp(blended, received.orientation, 1.0f - c);
    NormalizeQuaternion(blended);
    orientation = blended;
    if (step != 0) {
      velocity = DividedBy(position - previousPosition, step);
      Float3 turn;
      QuatDeltaToRotationVector(previousOrientation, turn, orientation);
      angularVelocity = DividedBy(turn, step);
    }
  }
  if (parent) {
    // The parent's scale is not applied here, unlike the local step.
    Matrix3 m;
    QuatToMatrix3(m, parent->orientation);
    position = parent->position + TransposeTransform(m, localOffset);
    Quat placed = localOrientation;
    placed.Multiply(parent->orientation);
    orientation = placed;
  }
  rotationValid = 0;
  inertiaValid = 0;
  if (valid && inOctree && g_object_engine) g_object_engine->m_Octree.UpdateObject(&octreeNode);
}

void WGAFObject::ZeroNonFiniteMotion(_object_position& record) const {
  const bool velocity = IsFinite(record.velocity), spin = IsFinite(record.angularVelocity);
  if (velocity && spin) return;
  if (!velocity) record.velocity = {};
  if (!spin) record.angularVelocity = {};
  static constexpr const char* kPastRange = "object (%d:%d): state with a %s past the float range, read as zero\n";
  LogPrintfHeld(HeldObjectLines(), g_game_log, kPastRange, kPastRange, Owner(), Serial(),
                velocity ? "spin" : (spin ? "velocity" : "velocity and spin"));
}

void WGAFObject::KeepPreviousState() {
  previousPosition = position;
  previousOrientation = orientation;
  previousVelocity = velocity;
  previousAngularVelocity = angularVelocity;
}
