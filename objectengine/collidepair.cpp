#include "objectengine/collidepair.h"

#include <cstring>

#include "objectengine/collisionresponse.h"
#include "objectengine/collisionshape.h"
#include "objects/object.h"

namespace {

CollisionShape ShapeOf(const Object* object) {
  return {object->radius, object->radiusSquared, object->model, object->shapeKind};
}

void FillMotion(const Object* object, float dt, PoseBlock& pose) {
  pose.scale = object->scale;
  pose.position = object->position;
  pose.displacement = object->velocity * dt;
  pose.angularDisplacement = object->angularVelocity * dt;
}

// The pose as a test reads it without writing to the object: a stale
// rotation is worked out into the pose alone.
void ReadPose(const Object* object, float dt, PoseBlock& pose) {
  if (object->rotationValid) {
    pose.rotation = object->rotation;
  } else {
    QuatToMatrix3(pose.rotation, object->orientation);
  }
  FillMotion(object, dt, pose);
}

void Test(const CollisionShape& a, const CollisionShape& b, CollisionRecord& record) {
  record.contacts.Clear();
  record.timeOfImpact = 1.0f;
  CollideShapes(a, b, record);
}

// Bit for bit: a test from equal bits gives equal results, while -0 and 0,
// or two NaNs, would not be told apart by ==.
template <class T>
bool SameBits(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}
static_assert(sizeof(PoseBlock) == 21 * sizeof(float), "a pose block is floats without padding");

bool SameShape(const CollisionShape& a, const CollisionShape& b) {
  return SameBits(a.radius, b.radius) && SameBits(a.radiusSquared, b.radiusSquared) && a.model == b.model &&
         a.kind == b.kind;
}

}  // namespace

void CollidePair(Object* a, Object* b, float dt, CollisionRecord& record) {
  record.pose[0].rotation = a->GetRotationMatrix();
  FillMotion(a, dt, record.pose[0]);
  record.pose[1].rotation = b->GetRotationMatrix();
  FillMotion(b, dt, record.pose[1]);
  Test(ShapeOf(a), ShapeOf(b), record);
}

void CollidePairReadOnly(const Object* a, const Object* b, float dt, CollisionRecord& record) {
  ReadPose(a, dt, record.pose[0]);
  ReadPose(b, dt, record.pose[1]);
  Test(ShapeOf(a), ShapeOf(b), record);
}

bool CollidePairInline(Object* a, Object* b, float dt) {
  CollisionRecord record;
  return CollidePairInline(a, b, dt, record);
}

bool CollidePairInline(Object* a, Object* b, float dt, CollisionRecord& record) {
  // A pair whose bounding test fails needs no record; the rotation caches
  // are made all the same, as the test would make them.
  PoseBlock poseA, poseB;
  a->GetRotationMatrix();
  b->GetRotationMatrix();
  FillMotion(a, dt, poseA);
  FillMotion(b, dt, poseB);
  if (!ShapesMayMeet(ShapeOf(a), ShapeOf(b), poseA, poseB)) return false;
  // Every field the test and the response read is written afresh: a
  // reused record answers as a new one would.
  CollidePair(a, b, dt, record);
  return ApplyCollisionResponse(a, b, dt, record);
}

void DealObject(const Object* object, float dt, DealtObject& dealt) {
  ReadPose(object, dt, dealt.pose);
  dealt.shape = ShapeOf(object);
  dealt.object = object;
  dealt.stale = false;
}

bool DealtObjectIsCurrent(float dt, const DealtObject& dealt) {
  PoseBlock now;
  ReadPose(dealt.object, dt, now);
  return SameBits(now, dealt.pose) && SameShape(ShapeOf(dealt.object), dealt.shape);
}

bool DealtPairMayMeet(const DealtObject& a, const DealtObject& b) {
  return ShapesMayMeet(a.shape, b.shape, a.pose, b.pose);
}

void TestDealtPair(CollisionRecord& record) {
  record.pose[0] = record.dealt[0]->pose;
  record.pose[1] = record.dealt[1]->pose;
  Test(record.dealt[0]->shape, record.dealt[1]->shape, record);
}
