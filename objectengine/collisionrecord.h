#pragma once
// The work record of one pair of objects in the collision pass: both poses and
// motions over the step, the time of impact and the contacts found.
#include "gk/gkmatrix.h"
#include "gk/gkvector.h"
#include "objectengine/collisionshapedata.h"
#include "objectengine/contact.h"

// One object's pose over a step. The rotation's rows are the object's axes in
// world space.
struct PoseBlock {
  Float3 position;
  Float3 scale{1, 1, 1};
  Matrix3 rotation = Matrix3::Identity();
  Float3 displacement;         // velocity × step seconds
  Float3 angularDisplacement;  // angular velocity × step seconds
};

class Object;

// What a test reads of one object, copied once per pass when a pair of it
// is first dealt to a worker; stale once the object no longer matches it.
struct DealtObject {
  PoseBlock pose;
  CollisionShape shape;
  const Object* object = nullptr;
  bool stale = false;
};

struct CollisionRecord {
  PoseBlock pose[2];
  float timeOfImpact = 1.0f;  // 1: no impact within the step; 0: touching at the start
  ContactList contacts;
  // What the pass read from the two objects when it first dealt a pair of
  // each to a physics worker: the worker tests from these alone and never
  // reads the objects, which the game thread goes on changing meanwhile.
  const DealtObject* dealt[2] = {};

  // A new record (identity rotations, no contacts) from the calling thread's
  // pool; Free gives it back to the calling thread's pool.
  static CollisionRecord* Allocate();
  static void Free(CollisionRecord* record);
};
