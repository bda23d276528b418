#pragma once
// The driver's matrix building blocks. Inside the driver a matrix is 16
// floats, row-major, in row-vector form: a point is a row vector multiplied
// on the left, so the translation sits in elements 12, 13 and 14. Matrices
// cross the GKGL interface transposed (column-vector form); Transposed is the
// one conversion used for every crossing, in either direction.
#include "gk/gkquat.h"
#include "gk/gkvector.h"

struct Matrix4;

namespace rastermill {

struct alignas(16) RowMatrix {
  float m[16] = {};

  static RowMatrix Identity();
  bool operator==(const RowMatrix&) const = default;
};

// The transposition between the driver's form and the interface's.
void Transposed(const float* in, float* out);
RowMatrix FromInterface(const Matrix4& m);
void ToInterface(const RowMatrix& m, Matrix4* out);

// a x b.
RowMatrix Multiply(const RowMatrix& a, const RowMatrix& b);

// Perspective from the near and far distances, the aspect factor (height /
// width) and the vertical field of view in radians.
RowMatrix Perspective(float nearPlane, float farPlane, float aspect, float fieldOfView);
// The depth terms of a perspective ([10] and [14]) for new distances.
void SetDepthTerms(RowMatrix& p, float nearPlane, float farPlane);
// The image moved sideways by shift in device coordinates: p x T(shift, 0, 0).
RowMatrix WithStereoShift(const RowMatrix& p, float shift);
// Orthographic for a box: its x and y extents give the scale; the depth runs
// from min.z to max.z.
RowMatrix Orthographic(const Float3& min, const Float3& max);
// A view from an eye, a viewing direction (used unchanged as the z axis) and
// an up vector.
RowMatrix LookAt(const Float3& eye, const Float3& direction, const Float3& up);
// Rotation about an axis (normalised here; a zero axis stays zero).
RowMatrix AxisRotation(const Float3& axis, float radians);
// Rotation of a quaternion, taken as it is (not normalised). It is the
// transpose of AxisRotation for the same axis and angle.
RowMatrix QuaternionRotation(const Quat& q);
RowMatrix Translation(const Float3& v);
RowMatrix Scaling(const Float3& v);

}  // namespace rastermill
