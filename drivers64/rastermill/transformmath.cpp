/*
 * Builds the 4 x 4 matrices used by the matrix stacks, camera and projection, and converts them to
 * and from the interface's layout. Most builders start from a matrix of zeros and fill in only
 * what differs, so an element that is not assigned is zero. Multiply joins the results, and its
 * left factor acts on a point first. Nothing here keeps state, and products are returned by value,
 * so a result may be assigned to one of its own factors.
 */
#include "drivers64/rastermill/transformmath.h"

#include <cmath>

#include "gk/gkmatrix.h"

namespace rastermill {
namespace {

// Below this squared length a look-at axis is taken as zero.
constexpr float kTinyAxis = 0.000001f;

Float3 NormalisedOrZero(const Float3& v, float threshold) {
  const float lengthSquared = LengthSquared(v);
  // The separate test for zero matters when the threshold is 0, where the first comparison cannot
  // catch a zero vector and the division would fail.
  if (lengthSquared < threshold || lengthSquared == 0.0f) return {0, 0, 0};
  return v * (1.0f / std::sqrt(lengthSquared));
}

}  // namespace

RowMatrix RowMatrix::Identity() {
  RowMatrix r;
  r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0f;
  return r;
}

void Transposed(const float* in, float* out) {
  // Goes through a temporary so that in and out may be the same array.
  float t[16];
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column) t[column * 4 + row] = in[row * 4 + column];
  for (int i = 0; i < 16; ++i) out[i] = t[i];
}

RowMatrix FromInterface(const Matrix4& m) {
  RowMatrix r;
  Transposed(&m.m[0][0], r.m);
  return r;
}

void ToInterface(const RowMatrix& m, Matrix4* out) {
  if (out) Transposed(m.m, &out->m[0][0]);
}

RowMatrix Multiply(const RowMatrix& a, const RowMatrix& b) {
  RowMatrix r;
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += a.m[row * 4 + k] * b.m[k * 4 + column];
      r.m[row * 4 + column] = sum;
    }
  return r;
}

RowMatrix Perspective(float nearPlane, float farPlane, float aspect, float fieldOfView) {
  const float half = fieldOfView * 0.5f;
  // The cotangent of half the angle: 60 degrees gives about 1.732, and an aspect of 0.5 then gives
  // 0.866 for x. The angle must not be zero.
  const float c = std::cos(half) / std::sin(half);
  RowMatrix p;
  p.m[0] = c * aspect;
  p.m[5] = c;
  // Copies the view depth into w, which makes the later division shrink distant points.
  p.m[11] = 1.0f;
  SetDepthTerms(p, nearPlane, farPlane);
  return p;
}

void SetDepthTerms(RowMatrix& p, float nearPlane, float farPlane) {
  // Maps the near plane to depth 0 and the far plane to 1. For 1 and 11 the terms are 1.1 and
  // -1.1: z = 11 gives (12.1 - 1.1) / 11 = 1. The two distances must differ.
  p.m[10] = farPlane / (farPlane - nearPlane);
  p.m[14] = -nearPlane * farPlane / (farPlane - nearPlane);
}

RowMatrix WithStereoShift(const RowMatrix& p, float shift) { return Multiply(p, Translation({shift, 0, 0})); }

RowMatrix Orthographic(const Float3& min, const Float3& max) {
  RowMatrix o;
  // No x or y translation is set, so only the size of the box counts there, not its position. Each
  // extent must be non-zero.
  o.m[0] = 2.0f / (max.x - min.x);
  o.m[5] = 2.0f / (max.y - min.y);
  o.m[10] = 1.0f / (max.z - min.z);
  o.m[14] = min.z / (min.z - max.z);
  o.m[15] = 1.0f;
  return o;
}

RowMatrix LookAt(const Float3& eye, const Float3& direction, const Float3& up) {
  // An up vector parallel to the direction gives a zero x axis, and with it a zero y axis.
  const Float3 x = NormalisedOrZero(Cross(up, direction), kTinyAxis);
  const Float3 y = NormalisedOrZero(Cross(direction, x), kTinyAxis);
  // Not normalised, so a direction of length 2 doubles the view depths.
  const Float3& d = direction;
  RowMatrix v;
  v.m[0] = x.x, v.m[1] = y.x, v.m[2] = d.x;
  v.m[4] = x.y, v.m[5] = y.y, v.m[6] = d.y;
  v.m[8] = x.z, v.m[9] = y.z, v.m[10] = d.z;
  v.m[12] = -Dot(x, eye), v.m[13] = -Dot(y, eye), v.m[14] = -Dot(d, eye);
  v.m[15] = 1.0f;
  return v;
}

RowMatrix AxisRotation(const Float3& axis, float radians) {
  const Float3 a = NormalisedOrZero(axis, 0.0f);
  const float c = std::cos(radians), s = std::sin(radians), t = 1.0f - c;
  const float x = a.x, y = a.y, z = a.z;
  RowMatrix r;
  // A quarter turn about z gives m[1] = 1 and takes (1, 0, 0) to (0, 1, 0).
  r.m[0] = c + t * x * x, r.m[1] = t * x * y + s * z, r.m[2] = t * x * z - s * y;
  r.m[4] = t * x * y - s * z, r.m[5] = c + t * y * y, r.m[6] = t * y * z + s * x;
  r.m[8] = t * x * z + s * y, r.m[9] = t * y * z - s * x, r.m[10] = c + t * z * z;
  r.m[15] = 1.0f;
  return r;
}

RowMatrix QuaternionRotation(const Quat& q) {
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  RowMatrix r;
  // These terms give a pure rotation only for a quaternion of unit length.
  r.m[0] = 1 - 2 * (y * y + z * z), r.m[1] = 2 * (x * y - w * z), r.m[2] = 2 * (x * z + w * y);
  r.m[4] = 2 * (x * y + w * z), r.m[5] = 1 - 2 * (x * x + z * z), r.m[6] = 2 * (y * z - w * x);
  r.m[8] = 2 * (x * z - w * y), r.m[9] = 2 * (y * z + w * x), r.m[10] = 1 - 2 * (x * x + y * y);
  r.m[15] = 1.0f;
  return r;
}

RowMatrix Translation(const Float3& v) {
  RowMatrix r = RowMatrix::Identity();
  r.m[12] = v.x;
  r.m[13] = v.y;
  r.m[14] = v.z;
  return r;
}

RowMatrix Scaling(const Float3& v) {
  RowMatrix r;
  r.m[0] = v.x;
  r.m[5] = v.y;
  r.m[10] = v.z;
  r.m[15] = 1.0f;
  return r;
}

}  // namespace rastermill
