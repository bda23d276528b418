#include "objectengine/nodetransform.h"

#include <cmath>

#include "gk/gkquat.h"

float LargestScale(const PoseBlock& pose) {
  return std::fmax(std::fabs(pose.scale.x), std::fmax(std::fabs(pose.scale.y), std::fabs(pose.scale.z)));
}

namespace {

constexpr float kRounding = 1e-6f;

float Sum(const Float3& v) { return std::fabs(v.x) + std::fabs(v.y) + std::fabs(v.z); }

void ScaledHalf(NodeTransform& out, const OBBNode& node, const Float3& s) {
  if (s.x == s.y && s.y == s.z) {
    float k = std::fabs(s.x);
    for (int i = 0; i < 3; ++i) out.half[i] = node.half[i] * k;
    return;
  }
  // The box's edge k becomes S u_k; its reach along the (turned) axis u_j is
  // the sum of the edges' reaches.
  Float3 su[3];
  for (int k = 0; k < 3; ++k) su[k] = {s.x * node.axis[k].x, s.y * node.axis[k].y, s.z * node.axis[k].z};
  for (int j = 0; j < 3; ++j) {
    float h = 0;
    for (int k = 0; k < 3; ++k) h += node.half[k] * std::fabs(Dot(node.axis[j], su[k]));
    out.half[j] = h;
  }
}

}  // namespace

void StaticNodeTransform(NodeTransform& out, const OBBNode& node, const PoseBlock& pose) {
  for (int i = 0; i < 3; ++i) out.axis[i] = PoseDirection(pose.rotation, node.axis[i]);
  out.centre = PosePoint(pose, node.centre);
  ScaledHalf(out, node, pose.scale);
  out.slack = kRounding * (Sum(out.centre) + out.half[0] + out.half[1] + out.half[2]);
}

void EndRotation(Matrix3& out, const PoseBlock& pose) {
  Quat q;
  Matrix3ToQuat(q, pose.rotation);
  q.IntegrateAngularVelocity(pose.angularDisplacement);
  QuatToMatrix3(out, q);
}

StepEnd EndOfStep(const PoseBlock& pose) {
  StepEnd end;
  const Float3& w = pose.angularDisplacement;
  end.turning = w.x != 0 || w.y != 0 || w.z != 0;
  if (!end.turning) {
    end.rotation = pose.rotation;
    return end;
  }
  EndRotation(end.rotation, pose);
  // Across the turn axis a point on its straight line ends at
  // sqrt(1 + θ²) times its distance, atan θ round; the integrated turn is
  // 2 atan(θ / 2). The gap between the two, plus rounding of the matrix.
  double theta = std::sqrt(double(w.x) * w.x + double(w.y) * w.y + double(w.z) * w.z);
  double stretch = std::sqrt(1 + theta * theta);
  double lag = 2 * std::atan(theta / 2) - std::atan(theta);
  double dx = stretch * std::cos(lag) - 1, dy = stretch * std::sin(lag);
  end.spread = float(std::sqrt(dx * dx + dy * dy) + 1e-5);
  return end;
}

void SweptNodeTransform(NodeTransform& out, const OBBNode& node, const PoseBlock& pose, const StepEnd& end) {
  StaticNodeTransform(out, node, pose);
  out.move = PoseMotion(pose, out.centre);
  out.slack += kRounding * Sum(out.move);
  out.turning = end.turning;
  if (!end.turning) {
    for (int i = 0; i < 3; ++i) out.endAxis[i] = out.axis[i];
    out.endSlack = 0;
    return;
  }
  for (int i = 0; i < 3; ++i) out.endAxis[i] = PoseDirection(end.rotation, node.axis[i]);
  out.endSlack = end.spread * (out.half[0] + out.half[1] + out.half[2]);
  out.reach = std::sqrt(out.half[0] * out.half[0] + out.half[1] * out.half[1] + out.half[2] * out.half[2]);
}
