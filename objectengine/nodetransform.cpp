#include "objectengine/nodetransform.h"

#include <cmath>

void StaticNodeTransform(NodeTransform& out, const OBBNode& node, const PoseBlock& pose) {
  for (int i = 0; i < 3; ++i) out.axis[i] = PoseDirection(pose.rotation, node.axis[i]);
  out.centre = PosePoint(pose, node.centre);
  out.scale = pose.scale;
}

void EndRotation(Matrix3& out, const PoseBlock& pose) {
  const Float3& w = pose.angularDisplacement;
  float angle = std::sqrt(LengthSquared(w));
  out = pose.rotation;
  if (angle < 1e-12f) return;
  float s = std::sin(angle / 2) / angle;
  Quat q{w.x * s, w.y * s, w.z * s, std::cos(angle / 2)};
  for (auto& row : out.m) {
    Float3 r = q.Rotate({row[0], row[1], row[2]});
    row[0] = r.x;
    row[1] = r.y;
    row[2] = r.z;
  }
}

void SweptNodeTransform(NodeTransform& out, const OBBNode& node, const PoseBlock& pose, const Matrix3& endRotation) {
  StaticNodeTransform(out, node, pose);
  for (int i = 0; i < 3; ++i) out.endAxis[i] = PoseDirection(endRotation, node.axis[i]);
  out.move = PoseMotion(pose, out.centre);
}
