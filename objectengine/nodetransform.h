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
  Float3 scale;  // multiplies the node's half-extents
  // Swept transforms only: the axes at the end of the step and the centre's
  // displacement over it.
  Float3 endAxis[3];
  Float3 move;

  float Half(const OBBNode& node, int i) const { return node.half[i] * (&scale.x)[i]; }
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

void StaticNodeTransform(NodeTransform& out, const OBBNode& node, const PoseBlock& pose);
// The rotation at the end of the step: the pose's rotation advanced by its
// angular displacement.
void EndRotation(Matrix3& out, const PoseBlock& pose);
void SweptNodeTransform(NodeTransform& out, const OBBNode& node, const PoseBlock& pose, const Matrix3& endRotation);
