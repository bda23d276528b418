#pragma once
// A model placed by an object's pose, in double precision and relative to a
// nearby origin (usually the object's or its partner's position), so that
// small triangles keep their shape however far from the world's origin the
// object stands.
#include "objectengine/collisionrecord.h"
#include "objectengine/double3.h"
#include "objectengine/obbmodel.h"

struct PlacedPose {
  PoseBlock pose;          // the position is relative to the origin
  bool plainScale = true;  // the same positive scale on every axis: normals need no correction

  PlacedPose(const PoseBlock& world, const Float3& origin) : pose(world) {
    pose.position = world.position - origin;
    const Float3& s = pose.scale;
    plainScale = s.x == s.y && s.y == s.z && s.x > 0;
  }

  // A model-space direction turned to world space.
  Double3 Turn(const Double3& v) const {
    const auto& m = pose.rotation.m;
    return {v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0], v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1],
            v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2]};
  }

  Double3 Vertex(const Float3& v) const {
    const Float3& s = pose.scale;
    return Double3(pose.position) + Turn({double(v.x) * s.x, double(v.y) * s.y, double(v.z) * s.z});
  }

  // A face normal in world space: the scale's cofactor (S⁻¹ up to a positive
  // factor, with a mirror's flip) applied before the turn.
  Double3 Normal(const Float3& n) const {
    if (plainScale) return Turn(Double3(n));
    const Float3& s = pose.scale;
    return Turn(Unit(Double3(n.x * double(s.y) * s.z, n.y * double(s.x) * s.z, n.z * double(s.x) * s.y)));
  }

  // The displacement over the step of a point carried by the object.
  Double3 Motion(const Double3& point) const {
    return Double3(pose.displacement) - Cross(Double3(pose.angularDisplacement), point - Double3(pose.position));
  }

  DoubleTriangle Triangle(const OBBFace& f) const { return {{Vertex(*f.v[0]), Vertex(*f.v[1]), Vertex(*f.v[2])}}; }
};
