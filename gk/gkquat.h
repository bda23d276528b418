#pragma once
// Rotation quaternions, scalar part last.
#include "gk/gkvector.h"

struct Quat {
  float x = 0, y = 0, z = 0, w = 1;

  // this = this x q (Hamilton product).
  Quat& Multiply(const Quat& q);
  // Interpolates from this (t = 0) to b (t = 1) along the shorter arc. Only
  // pairs more than about 86.5 degrees apart take the spherical weights; the
  // others are blended linearly and not renormalised.
  Quat& Slerp(Quat& out, Quat b, float t) const;
  // q = q + 0.5 q (w, 0) for a rotation vector already scaled by the step,
  // then renormalised unless it has collapsed to (nearly) zero.
  Quat& IntegrateAngularVelocity(const Float3& w);
  // The vector turned by this unit quaternion, as QuatToMatrix3 turns it.
  Float3 Rotate(const Float3& v) const {
    // v + 2w (u x v) + 2 u x (u x v), with u the vector part.
    Float3 u{x, y, z};
    Float3 t = Cross(u, v) * 2.0f;
    return v + t * w + Cross(u, t);
  }
};

inline float Dot(const Quat& a, const Quat& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

// Divides by the length and returns the former length; a zero quaternion is
// left as it is and gives 0.
float NormalizeQuaternion(Quat& q);

// As ParseVec4; normalised only when the text held a fourth number.
void ParseQuatNormalized(Quat& out, const char* text);

// The rotation that turns `from` onto `to`, with the scalar part stored
// negated; returns 2 s (s the half-angle cosine). Opposite directions give
// (0, 1, 0, 0) and 1e-8; a vector of (nearly) zero length gives the identity
// and 0.
float QuatFromTo(Quat& out, const Float3& from, const Float3& to);

// The unnormalised arc quaternion (a x b, a . b); identity when a and b are
// (nearly) parallel.
void QuatArc(Quat& out, const Float3& a, const Float3& b);

// The rotation vector (axis x angle) that turns q1 into q2.
Float3& QuatDeltaToRotationVector(const Quat& q1, Float3& out, const Quat& q2);
