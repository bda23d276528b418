/*
 * Turns the contacts of one record into velocity changes on the two objects and tells both about
 * the hit. Each contact only adds to an accumulator while the velocities stay untouched, so all
 * contacts are judged against the same motion. The sums are then averaged, written to the objects
 * and capped before the callbacks run.
 */
#include "objectengine/collisionresponse.h"

#include "objectengine/collisionrecord.h"
#include "objectengine/oe.h"
#include "objects/object.h"

namespace {

bool IsLocal(const Object* object) { return g_object_engine && g_object_engine->IsLocalOwner(object->Owner()); }

Float3 Unit(Float3 v) { return NormalizeVector3(v); }

void CapAngularSpeed(Float3& w) {
  // Scaling the whole vector keeps the turning axis: a speed of 10 is halved to 5.
  const float s2 = LengthSquared(w);
  if (s2 > kMaxAngularSpeed * kMaxAngularSpeed) w = w * (kMaxAngularSpeed / std::sqrt(s2));
}

// Moves the object along its motion by s seconds.
void Advance(Object* object, float s) {
  object->position = object->position + object->velocity * s;
  object->orientation.IntegrateAngularVelocity(object->angularVelocity * s);
  object->rotationValid = 0;
  object->inertiaValid = 0;
}

}  // namespace

bool ContactImpulse(const Float3& point, const Float3& n, ImpulseAccumulator& acc) {
  Object* a = acc.a;
  Object* b = acc.b;
  acc.lastPoint = point;
  acc.lastNormal = n;
  const Float3 rA = point - (a->position + a->centreOfMass);
  const Float3 rB = point - (b->position + b->centreOfMass);

  // A massless pairing yields no impulse, only a unit vector from the contact towards the massless
  // object's own centre. Setting the count to 1 still lets the caller reach the callbacks, with
  // zero sums; two massless objects leave it at 0.
  if (a->mass == 0 || b->mass == 0) {
    if (a->mass == 0 && b->mass != 0) {
      acc.impactA = -Unit(rA);
      acc.count = 1;
    } else if (a->mass != 0 && b->mass == 0) {
      acc.impactB = -Unit(rB);
      acc.count = 1;
    }
    return false;
  }

  // The engine's convention: a point moves at v − ω × r.
  const Float3 uA = a->velocity - Cross(a->angularVelocity, rA);
  const Float3 uB = b->velocity - Cross(b->angularVelocity, rB);
  const Float3 u = uB - uA;
  const float vn = Dot(n, u);
  if (vn >= 0) return true;

  // Closing at 2 gives vn = -2 and jn = 3.8. With both inverse masses 1 and no turning, j is 1.9
  // for each object, so they part at 1.8.
  const float jn = -kRestitutionFactor * vn;
  const float invA = a->inverseMass, invB = b->inverseMass;
  auto turnTerm = [&n](Object* object, const Float3& r) {
    return object->GetWorldInverseInertia().Transform(Cross(r, n));
  };
  auto pushA = [&](const Float3& impulse) {
    acc.linearA = acc.linearA + impulse * invA;
    acc.angularA = acc.angularA + a->GetWorldInverseInertia().Transform(Cross(rA, impulse));
  };
  auto pushB = [&](const Float3& impulse) {
    acc.linearB = acc.linearB + impulse * invB;
    acc.angularB = acc.angularB + b->GetWorldInverseInertia().Transform(Cross(rB, impulse));
  };
  if (!a->dynamic) {
    const float j = jn / (Dot(n, Cross(turnTerm(b, rB), rB)) + invB);
    pushB(n * j);
  } else if (!b->dynamic) {
    const float j = jn / (Dot(n, Cross(turnTerm(a, rA), rA)) + invA);
    pushA(n * j);
  } else {
    // The divisor counts both bodies even when only one is pushed below, so the local share is the
    // same either way.
    const float j = jn / (Dot(n, Cross(turnTerm(a, rA), rA) + Cross(turnTerm(b, rB), rB)) + invA + invB);
    // Only this client's objects are pushed: the others' owners answer for
    // theirs.
    if (IsLocal(b)) pushB(n * j);
    if (IsLocal(a)) pushA(n * j);
  }

  // Keeps the fastest relative velocity among the approaching contacts, seen from each side.
  const float u2 = LengthSquared(u);
  if (u2 > LengthSquared(acc.impactA)) acc.impactA = u;
  if (u2 > LengthSquared(acc.impactB)) acc.impactB = -u;
  ++acc.count;
  return true;
}

bool ApplyCollisionResponse(Object* a, Object* b, float stepSeconds, const CollisionRecord& record) {
  const float t = record.timeOfImpact;
  // Written as a negation so that a NaN time is rejected too.
  if (!(t < 1.0f) || record.contacts.Empty()) return false;
  ImpulseAccumulator acc;
  acc.a = a;
  acc.b = b;
  for (const Contact& contact : record.contacts) ContactImpulse(contact.point, contact.normal, acc);
  if (acc.count == 0) return false;
  // Without the average, four equal contacts would push four times as hard as one.
  const float f = 1.0f / static_cast<float>(acc.count);

  a->velocity = a->velocity - acc.linearA * f;
  // The angular signs are opposite to the linear ones because points move at v − ω × r.
  a->angularVelocity = a->angularVelocity + acc.angularA * f;
  CapAngularSpeed(a->angularVelocity);
  b->velocity = b->velocity + acc.linearB * f;
  b->angularVelocity = b->angularVelocity - acc.angularB * f;
  CapAngularSpeed(b->angularVelocity);

  const float s = t > 0 ? t * stepSeconds : 0.0f;
  if (s != 0) {
    Advance(a, s);
    Advance(b, s);
  }
  a->rotationValid = a->inertiaValid = 0;
  b->rotationValid = b->inertiaValid = 0;

  const Float3 impactA = acc.impactA * kImpactShare;
  const Float3 impactB = acc.impactB * kImpactShare;
  const Float3 normal = acc.lastNormal, point = acc.lastPoint;
  // Both callbacks get the same normal, from A to B; it is not turned round for B.
  a->OnCollision(b, &impactA, &acc.further, &normal, &point);
  b->OnCollision(a, &impactB, &acc.further, &normal, &point);

  if (s != 0) {
    Advance(a, -s);
    Advance(b, -s);
  }
  return true;
}
