#include "objectengine/collidepair.h"

#include "objectengine/collisionresponse.h"
#include "objectengine/collisionshape.h"
#include "objectengine/physicsworker.h"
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

void Test(const Object* a, const Object* b, CollisionRecord& record) {
  record.contacts.Clear();
  record.timeOfImpact = 1.0f;
  CollideShapes(ShapeOf(a), ShapeOf(b), record);
}

}  // namespace

void CollidePair(Object* a, Object* b, float dt, CollisionRecord& record) {
  record.pose[0].rotation = a->GetRotationMatrix();
  FillMotion(a, dt, record.pose[0]);
  record.pose[1].rotation = b->GetRotationMatrix();
  FillMotion(b, dt, record.pose[1]);
  Test(a, b, record);
}

void CollidePairReadOnly(const Object* a, const Object* b, float dt, CollisionRecord& record) {
  const Object* objects[2] = {a, b};
  for (int i = 0; i < 2; ++i) {
    const Object* object = objects[i];
    if (object->rotationValid) {
      record.pose[i].rotation = object->rotation;
    } else {
      QuatToMatrix3(record.pose[i].rotation, object->orientation);
    }
    FillMotion(object, dt, record.pose[i]);
  }
  Test(a, b, record);
}

bool CollidePairInline(Object* a, Object* b, float dt) {
  CollisionRecord record;
  CollidePair(a, b, dt, record);
  return ApplyCollisionResponse(a, b, dt, record);
}

void ProcessPhysicsItem(const std::vector<DealtPair>& pairs, float dt, const workerdata& item) {
  if (!item.record) return;
  if (item.pair >= pairs.size()) {
    item.record->contacts.Clear();
    item.record->timeOfImpact = 1.0f;
    return;
  }
  const DealtPair& pair = pairs[item.pair];
  CollidePairReadOnly(pair.a, pair.b, dt, *item.record);
}
