/*
 * Composes, blends, integrates and parses rotation quaternions and derives them from vector pairs.
 * The angular step and the difference of two rotations both put the change on the right of the
 * product. Blended and arc results are not brought back to unit length.
 */
#include "gk/gkquat.h"

#include <cmath>

// q must be a different object from this one, since its components are still read after x has been
// overwritten.
Quat& Quat::Multiply(const Quat& q) {
  float x1 = x, y1 = y, z1 = z, w1 = w;
  x = w1 * q.x + x1 * q.w + y1 * q.z - z1 * q.y;
  y = w1 * q.y - x1 * q.z + y1 * q.w + z1 * q.x;
  z = w1 * q.z + x1 * q.y - y1 * q.x + z1 * q.w;
  w = w1 * q.w - x1 * q.x - y1 * q.y - z1 * q.z;
  return *this;
}

Quat& Quat::Slerp(Quat& out, Quat b, float t) const {
  float c = Dot(*this, b);
  if (c < 0) {
    b = {-b.x, -b.y, -b.z, -b.w};
    c = -c;
  }
  float k0, k1;
  if (1.0f - c > 0.93969f) {
    float theta = std::acos(c);
    float s = std::sin(theta);
    k0 = std::sin((1.0f - t) * theta) / s;
    k1 = std::sin(t * theta) / s;
  } else {
    k0 = 1.0f - t;
    k1 = t;
  }
  out = {k0 * x + k1 * b.x, k0 * y + k1 * b.y, k0 * z + k1 * b.z, k0 * w + k1 * b.w};
  return out;
}

Quat& Quat::IntegrateAngularVelocity(const Float3& v) {
  // q x (v, 0), a pure quaternion on the right.
  float dx = w * v.x + y * v.z - z * v.y;
  float dy = w * v.y - x * v.z + z * v.x;
  float dz = w * v.z + x * v.y - y * v.x;
  float dw = -x * v.x - y * v.y - z * v.z;
  x += 0.5f * dx;
  y += 0.5f * dy;
  z += 0.5f * dz;
  w += 0.5f * dw;
  if (Dot(*this, *this) > 1e-12f) NormalizeQuaternion(*this);
  return *this;
}

float NormalizeQuaternion(Quat& q) {
  float len = std::sqrt(Dot(q, q));
  if (len == 0) return 0;
  q.x /= len;
  q.y /= len;
  q.z /= len;
  q.w /= len;
  return len;
}

void ParseQuatNormalized(Quat& out, const char* text) {
  float v[4] = {out.x, out.y, out.z, out.w};
  int n = ParseFloatList(v, 4, text);
  out = {v[0], v[1], v[2], v[3]};
  if (n == 4) NormalizeQuaternion(out);
}

float QuatFromTo(Quat& out, const Float3& from, const Float3& to) {
  if (LengthSquared(from) < 1e-6f || LengthSquared(to) < 1e-6f) {
    out = Quat{};
    return 0;
  }
  Float3 a = from, b = to;
  NormalizeVector3(a);
  NormalizeVector3(b);
  float m = Dot(a, b) + 1.0f;
  if (m <= 1e-8f) {
    out = {0, 1, 0, 0};
    return 1e-8f;
  }
  // m is 1 + cos of the angle, so s is the half-angle cosine: at 90 degrees m = 1 and s = 0.707,
  // and the cross product of length 1 over 1.414 gives 0.707.
  float s = std::sqrt(m / 2.0f);
  Float3 c = Cross(a, b);
  float twoS = 2.0f * s;
  out = {c.x / twoS, c.y / twoS, c.z / twoS, -s};
  return twoS;
}

void QuatArc(Quat& out, const Float3& a, const Float3& b) {
  Float3 c = Cross(a, b);
  // Opposite vectors end here too; the inputs are not normalised, so the bound depends on their
  // lengths.
  if (std::sqrt(LengthSquared(c)) < 1e-5f) {
    out = Quat{};
    return;
  }
  out = {c.x, c.y, c.z, Dot(a, b)};
}

Float3& QuatDeltaToRotationVector(const Quat& q1, Float3& out, const Quat& q2) {
  Quat d{-q1.x, -q1.y, -q1.z, q1.w};
  d.Multiply(q2);
  if (!(d.w > -1.0f && d.w < 1.0f)) {
    out = Float3{};
    return out;
  }
  // Using |w| and flipping the axis to match keeps the turn within 180 degrees: w = -0.5 gives 120
  // degrees, not 240.
  float angle = 2.0f * std::acos(std::fabs(d.w));
  Float3 axis{d.x, d.y, d.z};
  if (d.w < 0) axis = -axis;
  NormalizeVector3(axis);
  out = axis * angle;
  return out;
}
