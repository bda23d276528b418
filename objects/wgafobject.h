#pragma once
// The world object whose state travels between the client and the server.
//
// A local object keeps the state as the server predicts it (dead reckoning
// from the last state it wrote), measures after every step how far its real
// state has drifted from that prediction, and queues an update when the
// drift has grown past a threshold. A remote object receives states,
// extrapolates them to the engine time and blends what it shows from its
// old prediction to the new state over a few seconds.
//
// The state every class writes first: the engine time, then position,
// velocity, orientation and angular velocity, fourteen values in all.
#include <cstdint>

#include "objects/object.h"

class WGAFObject : public Object {
 public:
  WGAFObject();

  // ---- slots of Object ----
  void SetTrajectory(const _object* record) override;
  Object* Clone() override;
  void Simulate() override;
  void Predict() override;
  // Resets the dead-reckoned copy to the state written.
  void WriteState(EncodeBuffer* buffer) override;
  // A buffer cut short gives the decoder's failure values, which the
  // object takes as they are.
  void ReadState(EncodeBuffer* buffer) override;

  // ---- slot 14 ----
  // Moves the dead-reckoned copy on by one step and answers how far it is
  // from the real state.
  virtual float PredictionError();

  // The dead-reckoned copy := the current state.
  void ResetDeadReckoning();
  // Takes a received state, already brought to the engine time.
  void ApplyState(const _object_position& record);

  // Local: seconds since the last queued update; remote: since the last
  // received state.
  float sinceUpdate = 0.4f;
  _object_position deadReckoned;
  _object_position received;  // remote: the last received state, advanced every step
  float errorSum = 0;
  uint8_t sync = 0;  // sends updates and smooths received ones
  uint8_t hasReceived = 0;
  uint8_t smoothing = 0;

 protected:
  WGAFObject(const WGAFObject& prototype);

  // The state as it stands: position, velocity, orientation, spin and time.
  _object_position& State() { return *this; }
  // Previous position, orientation, velocity and angular velocity := current.
  void KeepPreviousState();
  // A received velocity or spin past the float range would carry the object
  // off to infinity, where it stays: each such vector is read as zero, with
  // one log line.
  void ZeroNonFiniteMotion(_object_position& record) const;
};

// Objects of this class id never queue updates.
constexpr int32_t kUnsentClassId = 221;
// The drift past which a local object queues an update.
constexpr float kErrorThreshold = 0.1f;
// Seconds after a received state when the blend toward it ends.
constexpr float kBlendSeconds = 4.0f;

// The coding contexts of the state's values.
enum StateContext : int {
  kStateTimeContext = 16,
  kStateOrientationContext = 19,
  kStatePositionContext = 22,
  kStateVelocityContext = 24,
  kStateAngularVelocityContext = 26,
};
