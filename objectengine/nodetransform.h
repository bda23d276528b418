#pragma once
// The world placement of one box of a collision tree for one object pose.
// Computed on the way down the tree, never stored in the model, so one model
// serves any number of objects and threads.
#include "gk/gkvector.h"
#include "objectengine/collisionrecord.h"
#include "objectengine/obbmodel.h"

struct NodeTransform {
  Float3 axis[3];  // unit axes in world space
  Float3 centre;
  // Half-extents along the axes in world units: the node's under the
  // object's scale. A scale that differs per axis turns the box into a
  // slanted one; these bound it.
  float half[3] = {0, 0, 0};
  // Rounding allowance of the placement, added to the box's reach by the
  // tests, so that a box never drops a triangle it holds.
  float slack = 0;
  // Swept transforms only: the axes at the end of the step, turned as the
  // engine turns the object, and the centre's displacement over the step.
  Float3 endAxis[3];
  Float3 move;
  // The vertices move on straight lines over the step while the box turns:
  // how far they may lie outside the turned box at the end.
  float endSlack = 0;
  // Turning transforms only: the distance from the centre to the box's
  // corners, which bounds how far a point of the box strays from the
  // centre's path while the box turns.
  float reach = 0;
  bool turning = false;
};

// How an object's pose ends the step.
struct StepEnd {
  Matrix3 rotation;  // as the engine integrates the orientation
  // Per unit of distance from the object's position, the most a point moved
  // on its straight line (displacement D - Θ × r) ends away from where the
  // turn puts it.
  float spread = 0;
  bool turning = false;
};

// A model-space direction in world space.
inline Float3 PoseDirection(const Matrix3& rotation, const Float3& v) {
  const auto& m = rotation.m;
  return {v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0], v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1],
          v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2]};
}

// A model-space point in world space (the object's scale applied).
inline Float3 PosePoint(const PoseBlock& pose, const Float3& v) {
  return pose.position + PoseDirection(pose.rotation, {v.x * pose.scale.x, v.y * pose.scale.y, v.z * pose.scale.z});
}

// The displacement over the step of a world point carried by the object.
inline Float3 PoseMotion(const PoseBlock& pose, const Float3& world) {
  return pose.displacement - Cross(pose.angularDisplacement, world - pose.position);
}

// The largest factor by which the pose's scale stretches a length.
float LargestScale(const PoseBlock& pose);

void StaticNodeTransform(NodeTransform& out, const OBBNode& node, const PoseBlock& pose);
// The rotation at the end of the step: the pose's orientation advanced by its
// angular displacement exactly as the object's own step integrates it.
void EndRotation(Matrix3& out, const PoseBlock& pose);
StepEnd EndOfStep(const PoseBlock& pose);
void SweptNodeTransform(NodeTransform& out, const OBBNode& node, const PoseBlock& pose, const StepEnd& end);
