#pragma once
// The collision response: the contacts of a tested pair become restitution
// impulses on the two objects' velocities and angular velocities, and both
// objects hear of the collision while they stand at the time of impact.
// Game thread only.
#include <cstdint>

#include "gk/gkvector.h"

class Object;
struct CollisionRecord;

// The normal impulse is −(1 + 0.9) × the approach speed.
constexpr float kRestitutionFactor = 1.9f;
// Angular speeds above this are cut to it.
constexpr float kMaxAngularSpeed = 5.0f;
// The callbacks hear two thirds of the impact vectors.
constexpr float kImpactShare = 0.6666667f;

// What the contacts of one response add up to.
struct ImpulseAccumulator {
  Object* a = nullptr;
  Object* b = nullptr;
  Float3 impactA;
  Float3 impactB;
  Float3 further;  // nothing fills it: the callbacks get a zero vector
  Float3 linearA;
  Float3 angularA;
  Float3 linearB;
  Float3 angularB;
  Float3 lastPoint;
  Float3 lastNormal;
  int32_t count = 0;
};

// One contact's share (the normal points from A to B). False when a
// massless object only got its impact direction; true otherwise, counted
// only when the contact approaches.
bool ContactImpulse(const Float3& point, const Float3& normal, ImpulseAccumulator& accumulator);

// Averages the impulses of the approaching contacts onto both objects and
// calls OnCollision on A, then B, with both advanced to the time of impact
// and moved back afterwards. False, with nothing changed, when the record has
// no impact within the step, no contact, or no approaching contact.
bool ApplyCollisionResponse(Object* a, Object* b, float stepSeconds, const CollisionRecord& record);
